/* The board shows its logo: the DMA reads it in 32-bit words. */
#include <stdint.h>

#include "logo.h"

/* The panel's DMA channel, as the board support package would give it. */
static volatile const uint32_t *volatile dma_source;
static volatile uint32_t dma_count;

int main(void) {
  dma_source = (const uint32_t *)(const void *)logo;
  dma_count = (logo_BYTES + 3) / 4;
  return 0;
}
