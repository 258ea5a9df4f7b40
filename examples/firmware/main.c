/* The application: the logo at power-up, the status screen, then the
   spinner's frames, each for its delay (a board would loop them while it
   works). Its pictures are C data that the build makes with panelconv
   (CMakeLists.txt); the panel driver is the board's, or panel_host.c on the
   build machine. */
#include <stdio.h>

#include "logo.h"
#include "panel.h"
#include "panelconv_decode.h"
#include "spinner.h"
#include "status.h"

/* The sizes are constants, checked against the driver's as the build runs. */
_Static_assert(sizeof logo == PANEL_FRAME_BYTES && logo_BYTES == PANEL_FRAME_BYTES,
               "a still picture is one frame");
_Static_assert(spinner_BYTES == PANEL_FRAME_BYTES, "each frame is one panel's bytes");
_Static_assert(sizeof spinner / sizeof spinner[0] == spinner_FRAMES,
               "an animation is a table of its frames' arrays");

_Static_assert(status_BYTES < PANEL_FRAME_BYTES, "the status screen is stored compressed");
_Static_assert(PANELCONV_ROW_BYTES == PANEL_ROW_BYTES, "the decoder gives the panel's rows");

/* Shows compressed panel data a row at a time: one row of RAM, which holds
   the row above while the next is decoded. 0, or -1 for data the decoder
   refuses (nothing then says the frame was shown whole). */
static int show_compressed(const uint8_t *data, size_t size) {
  uint8_t row[PANELCONV_ROW_BYTES];
  panelconv_decoder d;
  unsigned y;
  if (panelconv_decode_begin(&d, data, size) != 0) return -1;
  for (y = 0; y < PANELCONV_ROWS; ++y) {
    if (panelconv_decode_row(&d, row) != 0) return -1;
    panel_show_row(y, row);
  }
  return panelconv_decode_end(&d);
}

int main(void) {
  panel_show(logo);
  if (show_compressed(status, status_BYTES) != 0) {
    fprintf(stderr, "status: the compressed data does not decode\n");
    return 1;
  }
  for (uint16_t i = 0; i < spinner_FRAMES; ++i) {
    panel_show(spinner[i]);
    panel_wait_ms(spinner_delay_ms[i]);
  }
  printf("spinner: %u frames\n", (unsigned)spinner_frames);
  return panel_finish();
}
