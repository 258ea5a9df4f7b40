/* panelconv's row decoder: see panelconv_decode.h for the format. */
#include "panelconv_decode.h"

/* Checks the method byte and, for raw data, the whole size up front; each row call then moves next
   through the data, and the end call confirms that 67 rows used all of it. The caller keeps one
   row buffer throughout, since packets may reuse its pairs. */
int panelconv_decode_begin(panelconv_decoder *d, const unsigned char *data, size_t size) {
  d->rows = 0;
  /* No arithmetic on an empty buffer's pointer: it may be null. */
  d->next = d->end = data;
  if (size < 1) return -1;
  d->end = data + size;
  d->method = PANELCONV_READ_BYTE(data);
  d->next = data + 1;
  if (d->method == 0) return size == 1 + (size_t)PANELCONV_ROW_BYTES * PANELCONV_ROWS ? 0 : -1;
  return d->method == 1 ? 0 : -1;
}

int panelconv_decode_row(panelconv_decoder *d, unsigned char *row) {
  unsigned pair = 0, n, i;
  if (d->rows >= PANELCONV_ROWS) return -1;
  if (d->method == 0) {
    /* Needs no check against end: raw data was accepted only at exactly 9,850 bytes, and rows
       stops at 67. */
    for (i = 0; i < PANELCONV_ROW_BYTES; ++i) row[i] = PANELCONV_READ_BYTE(d->next + i);
    d->next += PANELCONV_ROW_BYTES;
    ++d->rows;
    return 0;
  }
  while (pair < PANELCONV_ROW_BYTES / 3) {
    unsigned c;
    unsigned char *out = row + 3 * pair;
    if (d->next >= d->end) return -1;
    c = PANELCONV_READ_BYTE(d->next);
    ++d->next;
    n = (c & 0x3Fu) + 1;
    /* With 40 pairs done 9 are left, so 0x09, asking for 10, is refused before anything is written
       past the row. */
    if (c >= 0xC0u || n > PANELCONV_ROW_BYTES / 3 - pair) return -1;
    if (c >= 0x80u) {
      if (d->rows == 0) return -1;
    } else if (c >= 0x40u) {
      if (d->end - d->next < 3) return -1;
      for (i = 0; i < 3 * n; ++i) out[i] = PANELCONV_READ_BYTE(d->next + i % 3);
      d->next += 3;
    } else {
      if ((size_t)(d->end - d->next) < 3 * n) return -1;
      for (i = 0; i < 3 * n; ++i) out[i] = PANELCONV_READ_BYTE(d->next + i);
      d->next += 3 * n;
    }
    pair += n;
  }
  ++d->rows;
  return 0;
}

int panelconv_decode_end(const panelconv_decoder *d) {
  return d->rows == PANELCONV_ROWS && d->next == d->end ? 0 : -1;
}
