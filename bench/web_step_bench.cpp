// The web page's conversion step natively, beside its WebAssembly build
// (bench/web_bench.py): prepare, choose the levels, encode, on a decoded
// PNG (the benchmark's JPEG as libjpeg-turbo decodes it).
//   web_step_bench PICTURE.png [RUNS] [--crop X,Y | --fit | --fill |
//                  --stretch] [--levels MODE]
// Prints the best time of RUNS in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "codecs/Png.h"
#include "conversion/PanelPass.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: web_step_bench PICTURE.png [RUNS] [OPTION]...\n");
    return 2;
  }
  try {
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    PanelOptions options;
    for (int i = 3; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--fit") options.prepare.placement = Fit{};
      else if (arg == "--fill") options.prepare.placement = Fill{};
      else if (arg == "--stretch") options.prepare.placement = Stretch{};
      else if (arg == "--crop" && i + 1 < argc) options.prepare.placement = ParseCrop(argv[++i]);
      else if (arg == "--levels" && i + 1 < argc) options.levels = ParseLevelMode(argv[++i]).value();
      else throw PrepareOptionError("unknown option " + arg);
    }
    TInputFile in = TInputFile::Open(argv[1]);
    // Colours alone, as the page's pass takes them without a background.
    TDecodedPicture source = ReadPng(in);
    source.HasAlpha = false;
    double best = 1e300;
    for (int i = 0; i < std::max(1, runs); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const PanelPass pass = RunPanelPass(source, options);
      const auto end = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
      if (pass.bytes.size() != PanelBytesSize) return 1;
    }
    std::printf("%.3f\n", best);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web_step_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
