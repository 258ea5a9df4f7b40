/* The panel driver for a build on the host: instead of sending each frame
   to a panel it checks every byte against the reference files that
   expected.h lists, which panelconv --format binary wrote from the same
   pictures, in the order the application shows them. */
#include <stdio.h>
#include <string.h>

#include "expected.h"
#include "panel.h"

static size_t file_index;   /* the reference file being read */
static FILE *file;          /* open on it, or NULL before and after */
static unsigned long shown; /* frames shown so far */
static unsigned long wrong; /* frames that differ from their reference */
static unsigned long waited_ms;

/* Reads the next reference frame into FRAME: 1, or 0 when there is none
   left, or -1 when a file cannot be read (reported). */
static int next_frame(uint8_t *frame) {
  while (file_index < sizeof panel_expected / sizeof panel_expected[0]) {
    const char *name = panel_expected[file_index];
    if (!file && !(file = fopen(name, "rb"))) {
      perror(name);
      return -1;
    }
    const size_t got = fread(frame, 1, PANEL_FRAME_BYTES, file);
    if (got == PANEL_FRAME_BYTES) return 1;
    if (got != 0 || ferror(file)) {
      fprintf(stderr, "%s: ends inside a frame, after %zu of its bytes\n", name, got);
      return -1;
    }
    fclose(file);
    file = NULL;
    ++file_index;
  }
  return 0;
}

void panel_show(const uint8_t *frame) {
  static uint8_t expected[PANEL_FRAME_BYTES];
  const int got = next_frame(expected);
  if (got != 1) {
    if (got == 0)
      fprintf(stderr, "frame %lu: shown, but the reference files hold no more frames\n", shown);
    ++wrong;
  } else if (memcmp(frame, expected, PANEL_FRAME_BYTES) != 0) {
    size_t i = 0;
    while (frame[i] == expected[i]) ++i;
    fprintf(stderr, "frame %lu (%s): byte %zu is 0x%02X, the reference has 0x%02X\n", shown,
            panel_expected[file_index], i, frame[i], expected[i]);
    ++wrong;
  }
  ++shown;
}

/* Rows gathered into a frame, which is checked as panel_show checks one. */
void panel_show_row(unsigned y, const uint8_t *row) {
  static uint8_t frame[PANEL_FRAME_BYTES];
  static unsigned next_row;
  if (y != next_row) {
    fprintf(stderr, "frame %lu: row %u sent where row %u was due\n", shown, y, next_row);
    ++wrong;
    return;
  }
  memcpy(frame + (size_t)y * PANEL_ROW_BYTES, row, PANEL_ROW_BYTES);
  next_row = (y + 1) % (PANEL_FRAME_BYTES / PANEL_ROW_BYTES);
  if (next_row == 0) panel_show(frame);
}

void panel_wait_ms(uint32_t ms) { waited_ms += ms; }

int panel_finish(void) {
  uint8_t rest[PANEL_FRAME_BYTES];
  const int got = next_frame(rest);
  if (got == 1)
    fprintf(stderr, "%s: holds frames that were never shown\n", panel_expected[file_index]);
  if (got != 0) ++wrong;
  if (file) fclose(file);
  printf("panel: %lu frames shown, %lu ms of waits, %lu differ from panelconv --format binary\n",
         shown, waited_ms, wrong);
  return wrong == 0 ? 0 : 1;
}
