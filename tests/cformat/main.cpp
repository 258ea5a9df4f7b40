// Writes the sample data's bytes to a file and prints its sizes and delays,
// compiled as C++ against data compiled as C.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "anim.h"
#include "still.h"

static_assert(sizeof img_2024_logo_final == 9849);
static_assert(std::size(img_for) == 3 && img_for_FRAMES == 3);
static_assert(img_for_WIDTH == 98 && img_for_HEIGHT == 67 &&
              img_for_BYTES == 9849);
static_assert(std::size(img_for_delay_ms) == 3);

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(img_2024_logo_final),
            sizeof img_2024_logo_final);
  for (const auto* frame : img_for)
    out.write(reinterpret_cast<const char*>(&frame[0]), img_for_BYTES);
  out.close();
  if (!out) return 1;
  std::printf("still %u %u\n", unsigned{img_2024_logo_final_width},
              unsigned{img_2024_logo_final_height});
  std::printf("anim %u %u %u", unsigned{img_for_frames},
              unsigned{img_for_width}, unsigned{img_for_height});
  for (std::uint32_t delay : img_for_delay_ms)
    std::printf(" %lu", static_cast<unsigned long>(delay));
  std::printf("\n");
}
