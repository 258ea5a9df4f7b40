// The level modes on raw pictures, for bench/quality.py's tuning runs at
// many distances: reads pictures of 98 x 67 RGB bytes, one after another,
// chooses the levels of each, and writes what the panel shows (level k as
// k x 17), printing each picture's seconds.
//   levels_tool MODE PPD|range IN.rgb OUT.rgb [MEASURE_PPD]
// With MEASURE_PPD each line also gives the visible error as --report
// measures it there, mean and 95th percentile, and its seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "panel/Quantise.h"
#include "panel/VisibleError.h"

int main(int argc, char** argv) {
  const bool frames = argc == 7 && std::string(argv[6]) == "frames";
  std::vector<std::uint32_t> previous_prepared, previous_chosen;
  if (argc != 5 && argc != 6 && !frames) {
    std::cerr << "usage: levels_tool MODE PPD|range IN.rgb OUT.rgb [MEASURE_PPD]\n";
    return 2;
  }
  const auto mode = ParseLevelMode(argv[1]);
  if (!mode) {
    std::cerr << "levels_tool: no mode " << argv[1] << "\n";
    return 2;
  }
  LevelContext context;
  if (std::string(argv[2]) != "range")
    context.viewing.pixels_per_degree = std::strtod(argv[2], nullptr);
  std::ifstream in(argv[3], std::ios::binary);
  const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in),
                                         {});
  constexpr std::size_t kPicture = PanelArea * 3;
  if (bytes.empty() || bytes.size() % kPicture != 0) {
    std::cerr << "levels_tool: " << argv[3] << " is not whole pictures\n";
    return 1;
  }
  std::vector<unsigned char> out(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += kPicture) {
    std::vector<std::uint32_t> area(PanelArea);
    for (std::size_t p = 0; p < PanelArea; ++p)
      area[p] = std::uint32_t{bytes[at + 3 * p]} |
                std::uint32_t{bytes[at + 3 * p + 1]} << 8 |
                std::uint32_t{bytes[at + 3 * p + 2]} << 16;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::uint32_t> prepared = area;
    std::vector<std::uint32_t> alone;
    if (frames) {
      alone = area;
      ChooseLevels(alone, *mode, context);
      context.previous = {previous_prepared, previous_chosen};
    }
    ChooseLevels(area, *mode, context);
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - started;
    if (frames) {
      std::size_t still = 0, changed = 0;
      for (std::size_t p = 0; p < PanelArea && !previous_prepared.empty(); ++p)
        if (((prepared[p] ^ previous_prepared[p]) & 0xFFFFFF) == 0) {
          ++still;
          changed += area[p] != previous_chosen[p];
        }
      const double ppd = std::strtod(argv[5], nullptr);
      std::printf("%.6f %.6f %.6f %.6f ", took.count(),
                  MeasureVisibleError(prepared, area, ppd).mean,
                  MeasureVisibleError(prepared, alone, ppd).mean,
                  still ? 100.0 * double(changed) / double(still) : 0.0);
      previous_prepared = prepared;
      previous_chosen = area;
    }
    if (argc == 6 || frames) {
      const auto measuring = std::chrono::steady_clock::now();
      const VisibleError error =
          MeasureVisibleError(prepared, area, std::strtod(argv[5], nullptr));
      const std::chrono::duration<double> measured =
          std::chrono::steady_clock::now() - measuring;
      std::printf("%.6f %.6f %.6f %.6f\n", took.count(), error.mean, error.p95,
                  measured.count());
    } else {
      std::printf("%.6f\n", took.count());
    }
    for (std::size_t p = 0; p < PanelArea; ++p)
      for (int c = 0; c < 3; ++c)
        out[at + 3 * p + c] = PanelShownValue((area[p] >> (8 * c + 4)) & 0xF);
  }
  std::ofstream(argv[4], std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()),
             static_cast<std::streamsize>(out.size()));
  return 0;
}
