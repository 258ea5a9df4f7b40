/* The panel driver's interface, as the board support package gives it. */
#ifndef PANEL_H
#define PANEL_H

#include <stdint.h>

/* Bytes of one frame: 67 rows of 98 pixels, two pixels in three bytes. */
#define PANEL_FRAME_BYTES 9849u

/** Sends one frame of PANEL_FRAME_BYTES bytes of panel data to the panel. */
void panel_show(const uint8_t *frame);

/** Sends row Y (0 to 66, in order) of a frame to the panel: PANEL_ROW_BYTES
    bytes, for pictures decoded a row at a time. */
#define PANEL_ROW_BYTES 147u
void panel_show_row(unsigned y, const uint8_t *row);

/** Waits MS milliseconds with the frame on the panel. */
void panel_wait_ms(uint32_t ms);

/** Ends the session: 0 when every frame reached the panel whole. */
int panel_finish(void);

#endif
