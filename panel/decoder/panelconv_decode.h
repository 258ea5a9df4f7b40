/* Decodes panel data that panelconv --compress rle wrote, a row of 147
   bytes at a time, into the caller's row: C89, no allocation, no library
   call. Written by panelconv --decoder-source DIR.

   The data of one picture starts with its method: 0, then the 9,849 bytes
   themselves (a picture that compresses no smaller is kept so); or 1, then
   67 rows, each of packets that together give its 49 pixel pairs (three
   bytes each, as the panel takes them). A packet's first byte C says:
     C < 0x40:          C + 1 pairs follow, as they are;
     0x40 <= C < 0x80:  one pair follows, repeated C - 0x3F times;
     0x80 <= C < 0xC0:  C - 0x7F pairs are those of the row above: the row
                        buffer is left as it is (never in the first row);
   and C >= 0xC0 is refused. Each row is decoded into the same buffer, so
   the row above is what the buffer holds. */
#ifndef PANELCONV_DECODE_H
#define PANELCONV_DECODE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PANELCONV_ROW_BYTES 147
#define PANELCONV_ROWS 67

/* How a byte of the data is read: in program memory on AVR, define it as
   pgm_read_byte(p) (or pgm_read_byte_far) before including this file. */
#ifndef PANELCONV_READ_BYTE
#define PANELCONV_READ_BYTE(p) (*(p))
#endif

/* The decoder's whole state besides the row. */
typedef struct panelconv_decoder {
  const unsigned char *next; /* the next byte to read */
  const unsigned char *end;  /* one past the data */
  unsigned char rows;        /* rows decoded so far */
  unsigned char method;      /* 0 raw, 1 rle */
} panelconv_decoder;

/* Starts decoding SIZE bytes of DATA; 0, or -1 for data that is not one
   picture's. */
int panelconv_decode_begin(panelconv_decoder *d, const unsigned char *data, size_t size);

/* Decodes the next row into ROW (PANELCONV_ROW_BYTES bytes, holding the
   row above from the last call); 0, or -1 for data that is cut short,
   malformed or has no rows left. After the last row the data must be
   used up: panelconv_decode_end tells. */
int panelconv_decode_row(panelconv_decoder *d, unsigned char *row);

/* 0 when all 67 rows were decoded and the data ends there, else -1. */
int panelconv_decode_end(const panelconv_decoder *d);

#ifdef __cplusplus
}
#endif

#endif /* PANELCONV_DECODE_H */
