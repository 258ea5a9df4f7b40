// Writes the prepared 98 x 67 panel area of a PNG picture as a PNG, its
// 8-bit values before any levels are chosen, which the command line never
// shows: for tests/placement/vips_reference_test.py, whose mean difference
// from libvips is measured in sRGB steps.
//   prepare_png IN.png OUT.png [--crop X,Y | --fit | --fill | --stretch]
//               [--background COLOUR]
// With a background the picture's alpha is composited over it; without one
// alpha is ignored. Positions outside the picture come out white (the
// invalid colour without its top byte).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "codecs/Png.h"
#include "conversion/Placements.h"
#include "conversion/Prepare.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: prepare_png IN.png OUT.png [--crop X,Y | --fit | --fill | "
      "--stretch] [--background COLOUR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  try {
    PrepareOptions options;
    for (int i = 3; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--fit") {
        options.placement = Fit{};
      } else if (arg == "--fill") {
        options.placement = Fill{};
      } else if (arg == "--stretch") {
        options.placement = Stretch{};
      } else if (arg == "--crop" && i + 1 < argc) {
        options.placement = ParseCrop(argv[++i]);
      } else if (arg == "--background" && i + 1 < argc) {
        options.background = ParseColour(argv[++i]);
      } else {
        return Usage();
      }
    }
    TInputFile in = TInputFile::Open(argv[1]);
    const bool alpha = options.background.has_value();
    const TDecodedPicture picture = alpha ? ReadPng(in, {.KeepAlpha = true}) : ReadPng(in);
    const auto area = PreparePanelArea(picture, options);
    WritePng(argv[2], area.colours.data(), PanelWidth, PanelHeight);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prepare_png: %s\n", e.what());
    return 1;
  }
  return 0;
}
