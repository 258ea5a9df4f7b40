/* Writes the sample data's bytes to a file and prints its sizes and delays,
   compiled as C against data compiled as C++. */
#include <stdio.h>
#include <string.h>

#include "still.h"
#include "still.h" /* twice: the include guard holds */
#include "anim.h"

/* The sizes are constants: for #if, checks at compile time and buffers at
   file scope, in C89 too. */
#if img_for_FRAMES != 3 || img_2024_logo_final_FRAMES != 1
#error "frame counts"
#endif
typedef char sizes_are_constants[img_for_WIDTH == 98 && img_for_HEIGHT == 67 &&
                                         img_2024_logo_final_BYTES == 9849 &&
                                         sizeof img_2024_logo_final ==
                                             img_2024_logo_final_BYTES
                                     ? 1
                                     : -1];
static uint8_t frame_buffer[img_for_BYTES];

int main(int argc, char** argv) {
  FILE* out;
  unsigned i;
  if (argc != 2) return 2;
  out = fopen(argv[1], "wb");
  if (!out) return 1;
  fwrite(img_2024_logo_final, 1, sizeof img_2024_logo_final, out);
  for (i = 0; i < img_for_FRAMES; ++i) {
    /* Through a buffer, as a frame goes to a display. */
    memcpy(frame_buffer, img_for[i], sizeof frame_buffer);
    fwrite(frame_buffer, 1, sizeof frame_buffer, out);
  }
  if (fclose(out) != 0) return 1;
  printf("still %u %u\n", (unsigned)img_2024_logo_final_width,
         (unsigned)img_2024_logo_final_height);
  printf("anim %u %u %u", (unsigned)img_for_frames, (unsigned)img_for_width,
         (unsigned)img_for_height);
  for (i = 0; i < sizeof img_for_delay_ms / sizeof img_for_delay_ms[0]; ++i)
    printf(" %lu", (unsigned long)img_for_delay_ms[i]);
  printf("\n");
  return 0;
}
