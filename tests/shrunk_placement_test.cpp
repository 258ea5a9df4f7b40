// A JPEG decoded shrunk lands where the same pixels at full size land: the
// reader says the scale it decoded at, and placement is computed in the
// source's own pixels. A 640 x 427 photo decoded at 1/2 is 320 x 214, whose
// aspect ratio is not the source's; placed from that size it was fitted one
// row higher than the same pixels as PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/Formats.h"
#include "conversion/PanelPass.h"
#include "support/Scratch.h"

namespace {

// A deterministic stand-in for a photo: smooth light across the frame,
// hard-edged shapes of every size (where a whole-row shift shows at once)
// and a little grain.
std::vector<std::uint8_t> PhotoRgb(int w, int h) {
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(60 + 120 * u + 40 * std::sin(9 * v));
      p[1] = static_cast<std::uint8_t>(80 + 100 * v + 30 * std::cos(7 * u));
      p[2] = static_cast<std::uint8_t>(150 - 90 * u * v);
    }
  for (int shape = 0; shape < 400; ++shape) {
    const int side = std::max(2, int(next() % 1000) * std::min(w, h) / 4000);
    const int x0 = int(next() % std::uint32_t(w)), y0 = int(next() % std::uint32_t(h));
    const std::uint8_t colour[3] = {std::uint8_t(next() >> 24), std::uint8_t(next() >> 24),
                                    std::uint8_t(next() >> 24)};
    const bool disc = next() % 2 == 0;
    for (int y = y0; y < std::min(h, y0 + side); ++y)
      for (int x = x0; x < std::min(w, x0 + side); ++x) {
        const int dx = 2 * (x - x0) - side, dy = 2 * (y - y0) - side;
        if (disc && dx * dx + dy * dy > side * side) continue;
        std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
        for (int c = 0; c < 3; ++c) p[c] = colour[c];
      }
  }
  for (std::uint8_t& value : rgb)
    value = static_cast<std::uint8_t>(std::clamp(int(value) + int(next() >> 29) - 4, 0, 255));
  return rgb;
}

// The photo as a baseline JPEG, quality 90 with 4:2:0 chroma, as cameras
// write them: made by ImageMagick from a PPM.
std::vector<std::uint8_t> Jpeg(const ScratchDir& dir, int w, int h) {
  const std::vector<std::uint8_t> rgb = PhotoRgb(w, h);
  const std::string ppm = dir / "photo.ppm", jpeg = dir / "photo.jpg";
  WriteFile(ppm, "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
                     std::string(rgb.begin(), rgb.end()));
  const std::string command = "convert '" + ppm +
                              "' -quality 90 -sampling-factor 2x2,1x1,1x1 '" + jpeg + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string bytes = ReadFile(jpeg);
  return {bytes.begin(), bytes.end()};
}

struct Agreement {
  double within_one = 0;     // share of pixels, all channels within a level
  double worst_row = 1;      // the least such share of any row
  bool same_coverage = false;
};

Agreement Compare(const PanelPass& a, const PanelPass& b) {
  Agreement r;
  r.same_coverage = a.covered == b.covered;
  int close = 0, counted = 0;
  for (int y = 0; y < PanelHeight; ++y) {
    int row_close = 0, row_counted = 0;
    for (int x = 0; x < PanelWidth; ++x) {
      const std::size_t p = std::size_t(y) * PanelWidth + x;
      if (!a.covered[p]) continue;
      bool near = true;
      for (int c = 0; c < 3; ++c) {
        const int la = int(a.chosen[p] >> (8 * c + 4) & 15);
        const int lb = int(b.chosen[p] >> (8 * c + 4) & 15);
        near = near && std::abs(la - lb) <= 1;
      }
      row_close += near, ++row_counted;
    }
    if (row_counted) r.worst_row = std::min(r.worst_row, double(row_close) / row_counted);
    close += row_close, counted += row_counted;
  }
  r.within_one = counted ? double(close) / counted : 0;
  return r;
}

struct Size {
  int width, height;
};

TEST(ShrunkJpeg, IsPlacedAsTheSamePixelsAtFullSize) {
  ScratchDir dir;
  for (const Size size : {Size{640, 427}, Size{1000, 700}, Size{4000, 3000}}) {
    const std::vector<std::uint8_t> jpeg = Jpeg(dir, size.width, size.height);
    ASSERT_FALSE(jpeg.empty());
    // The same pixels as a PNG gives them: the JPEG decoded at its full
    // size (a PNG's reader never shrinks, and hands its pixels as stored).
    TInputFile full_in = TInputFile::FromMemory(jpeg, "photo.jpg");
    const TDecodedPicture full = ReadPicture(full_in);
    ASSERT_EQ(full.Scale, 1);
    for (const Placement placement : {Placement{Fit{}}, Placement{Fill{}}}) {
      SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " " +
                   std::string(PlacementName(placement)));
      PanelOptions o;
      o.prepare.placement = placement;
      o.levels = LevelMode::Round;
      TInputFile in = TInputFile::FromMemory(jpeg, "photo.jpg");
      const TDecodedPicture shrunk =
          ReadPicture(in, DecodeHintsFor(PeekPictureSize(in), o));
      // Still decoded shrunk, and no larger: each side divided by the
      // scale, rounded up.
      EXPECT_GE(shrunk.Scale, 2);
      EXPECT_EQ(shrunk.Full.Width, size.width);
      EXPECT_EQ(shrunk.Full.Height, size.height);
      const auto side = [&](int n) { return (n + shrunk.Scale - 1) / shrunk.Scale; };
      EXPECT_EQ(shrunk.Width, side(size.width));
      EXPECT_EQ(shrunk.Height, side(size.height));
      const Agreement round =
          Compare(RunPanelPass(shrunk, o), RunPanelPass(full, o));
      EXPECT_TRUE(round.same_coverage);
      EXPECT_GE(round.within_one, 0.97);
      // No row differs as a row shifted by one would.
      EXPECT_GE(round.worst_row, 0.85);
      RecordProperty(std::to_string(size.width) + "_" + std::string(PlacementName(placement)),
                     std::to_string(round.within_one));
    }
  }
}

}  // namespace
