/* A row-limited LZ decoder, measured beside --compress rle (bench only,
   not shipped): the same row buffer and packets as panelconv_decode.c,
   and one more packet that copies pixel pairs from elsewhere in the
   buffer. While row Y is decoded, the buffer holds row Y's pairs before
   the one being written and row Y-1's from it on, so a copy reaches the
   pairs of this row already decoded and those of the row above from here
   to the right, and needs no second row.

   Method 2, then 67 rows of packets; a packet's first byte C says:
     C < 0x40:          C + 1 pairs follow, as they are;
     0x40 <= C < 0x80:  one pair follows, repeated C - 0x3F times;
     0x80 <= C < 0xC0:  C - 0x7F pairs as the buffer holds them (the row
                        above; never in the first row);
     C >= 0xC0:         C - 0xBF pairs copied one by one from pair S of the
                        buffer, S the next byte (S < 49, S != the pair being
                        written; S beyond it never in the first row). */
#include <stddef.h>

#ifndef ROWLZ_READ_BYTE
#define ROWLZ_READ_BYTE(p) (*(p))
#endif

#define ROWLZ_ROW_BYTES 147
#define ROWLZ_ROWS 67
#define ROWLZ_PAIRS (ROWLZ_ROW_BYTES / 3)

typedef struct rowlz_decoder {
  const unsigned char *next;
  const unsigned char *end;
  unsigned char rows;
  unsigned char method;
} rowlz_decoder;

int rowlz_decode_begin(rowlz_decoder *d, const unsigned char *data, size_t size) {
  d->rows = 0;
  d->next = d->end = data;
  if (size < 1) return -1;
  d->end = data + size;
  d->method = ROWLZ_READ_BYTE(data);
  d->next = data + 1;
  if (d->method == 0) return size == 1 + (size_t)ROWLZ_ROW_BYTES * ROWLZ_ROWS ? 0 : -1;
  return d->method == 2 ? 0 : -1;
}

int rowlz_decode_row(rowlz_decoder *d, unsigned char *row) {
  unsigned pair = 0, n, i;
  if (d->rows >= ROWLZ_ROWS) return -1;
  if (d->method == 0) {
    for (i = 0; i < ROWLZ_ROW_BYTES; ++i) row[i] = ROWLZ_READ_BYTE(d->next + i);
    d->next += ROWLZ_ROW_BYTES;
    ++d->rows;
    return 0;
  }
  while (pair < ROWLZ_PAIRS) {
    unsigned c;
    unsigned char *out = row + 3 * pair;
    if (d->next >= d->end) return -1;
    c = ROWLZ_READ_BYTE(d->next);
    ++d->next;
    n = (c & 0x3Fu) + 1;
    if (n > ROWLZ_PAIRS - pair) return -1;
    if (c >= 0xC0u) {
      unsigned s;
      if (d->next >= d->end) return -1;
      s = ROWLZ_READ_BYTE(d->next);
      ++d->next;
      /* From the right of the pair being written, the row above. */
      if (s == pair || s >= ROWLZ_PAIRS || (s > pair && (d->rows == 0 || n > ROWLZ_PAIRS - s)))
        return -1;
      for (i = 0; i < 3 * n; ++i) out[i] = row[3 * s + i];
    } else if (c >= 0x80u) {
      if (d->rows == 0) return -1;
    } else if (c >= 0x40u) {
      if (d->end - d->next < 3) return -1;
      for (i = 0; i < 3 * n; ++i) out[i] = ROWLZ_READ_BYTE(d->next + i % 3);
      d->next += 3;
    } else {
      if ((size_t)(d->end - d->next) < 3 * n) return -1;
      for (i = 0; i < 3 * n; ++i) out[i] = ROWLZ_READ_BYTE(d->next + i);
      d->next += 3 * n;
    }
    pair += n;
  }
  ++d->rows;
  return 0;
}

int rowlz_decode_end(const rowlz_decoder *d) {
  return d->rows == ROWLZ_ROWS && d->next == d->end ? 0 : -1;
}

#ifdef ROWLZ_MAIN
/* The host's check: standard input's stream decoded to standard output. */
#include <stdio.h>
int main(void) {
  static unsigned char data[2 * ROWLZ_ROW_BYTES * ROWLZ_ROWS], row[ROWLZ_ROW_BYTES];
  size_t size = fread(data, 1, sizeof data, stdin);
  rowlz_decoder d;
  unsigned y;
  if (rowlz_decode_begin(&d, data, size)) return 1;
  for (y = 0; y < ROWLZ_ROWS; ++y) {
    if (rowlz_decode_row(&d, row)) return 1;
    fwrite(row, 1, ROWLZ_ROW_BYTES, stdout);
  }
  return rowlz_decode_end(&d) ? 1 : 0;
}
#endif
