/* The application: the logo at power-up, then the spinner's frames, each
   for its delay (a board would loop them while it works). Its pictures are
   C data that the build makes with panelconv (CMakeLists.txt); the panel
   driver is the board's, or panel_host.c on the build machine. */
#include <stdio.h>

#include "logo.h"
#include "panel.h"
#include "spinner.h"

/* The sizes are constants, checked against the driver's as the build runs. */
_Static_assert(sizeof logo == PANEL_FRAME_BYTES && logo_BYTES == PANEL_FRAME_BYTES,
               "a still picture is one frame");
_Static_assert(spinner_BYTES == PANEL_FRAME_BYTES, "each frame is one panel's bytes");
_Static_assert(sizeof spinner / sizeof spinner[0] == spinner_FRAMES,
               "an animation is a table of its frames' arrays");

int main(void) {
  panel_show(logo);
  for (uint16_t i = 0; i < spinner_FRAMES; ++i) {
    panel_show(spinner[i]);
    panel_wait_ms(spinner_delay_ms[i]);
  }
  printf("spinner: %u frames\n", (unsigned)spinner_frames);
  return panel_finish();
}
