// Resampling only what a change reaches: every output pixel the region
// resampler computes is the library's own for the whole picture, byte for
// byte, and the pixels it leaves are exactly those the change cannot reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "conversion/Prepare.h"
#include "conversion/Resample.h"

namespace {

using prepare_detail::RegionResampler;
using prepare_detail::ResampleRegion;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  TDecodedPicture View(bool alpha) const {
    TDecodedPicture p;
    p.Width = width;
    p.Height = height;
    p.Pixels = pixels;
    p.HasAlpha = alpha;
    return p;
  }
};

Picture Noise(int width, int height, std::mt19937& random) {
  Picture p{width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height))};
  for (auto& c : p.pixels) c = static_cast<std::uint32_t>(random());
  return p;
}

std::vector<std::uint32_t> Whole(const Picture& p, const ResampleRegion& region, bool alpha) {
  std::vector<std::uint32_t> out(std::size_t(region.width) * std::size_t(region.height), 0xDEADBEEF);
  prepare_detail::Resample(p.View(alpha), region, alpha, out.data(), region.width);
  return out;
}

// The first pixel where two outputs differ, or "".
std::string Difference(const std::vector<std::uint32_t>& got,
                       const std::vector<std::uint32_t>& want, int width) {
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "output (" + std::to_string(i % std::size_t(width)) + ", " +
             std::to_string(i / std::size_t(width)) + ") is " + std::to_string(got[i]) +
             ", the whole resample's " + std::to_string(want[i]);
  return "";
}

struct Geometry {
  const char* name;
  int width, height;
  // The region: a placement's, or (for a picture decoded shrunk) a crop's
  // part in the decoded pixels.
  Placement placement;
  ResampleRegion crop{};
};

ResampleRegion RegionOf(const Geometry& g) {
  if (g.crop.width > 0) return g.crop;
  return prepare_detail::ScalingRegion({g.width, g.height}, g.placement);
}

const Geometry kGeometries[] = {
    {"520 x 400 fit, down both ways", 520, 400, Fit{}},
    {"600 x 600 fill", 600, 600, Fill{}},
    {"640 x 200 fill, cut at the sides", 640, 200, Fill{}},
    {"200 x 640 fill, cut top and bottom", 200, 640, Fill{}},
    {"300 x 200 stretch", 300, 200, Stretch{}},
    {"98 x 67 fit, scale 1", 98, 67, Fit{}},
    {"50 x 40 fit, up", 50, 40, Fit{}},
    {"7 x 3 stretch, far up", 7, 3, Stretch{}},
    {"1500 x 20 fit, down across, up down", 1500, 20, Fit{}},
    {"30 x 900 fill, up across, down down", 30, 900, Fill{}},
    {"99 x 68 stretch, just down", 99, 68, Stretch{}},
    {"shrunk 1/4, crop 10,5", 60, 40, Crop{}, {2.5, 1.25, 27.0, 18.0, 98, 67}},
    {"shrunk 1/8, crop at the edge", 40, 30, Crop{}, {30.0, 20.0, 40.0, 28.375, 80, 67}},
};

// The changes tried on each geometry: single pixels at the corners, edges
// and centre, and rectangles about the filter's reach.
std::vector<PixelRect> ChangesFor(int w, int h, std::mt19937& random) {
  std::vector<PixelRect> changes = {
      {0, 0, 1, 1},         {w - 1, 0, w, 1},     {0, h - 1, 1, h},
      {w - 1, h - 1, w, h}, {w / 2, 0, w / 2 + 1, 1}, {0, h / 2, 1, h / 2 + 1},
      {w / 2, h / 2, w / 2 + 1, h / 2 + 1},     {w / 3, h / 3, 2 * w / 3, 2 * h / 3},
      {0, 0, w, h},
  };
  for (int i = 0; i < 6; ++i) {
    const int x0 = static_cast<int>(random() % std::uint32_t(w));
    const int y0 = static_cast<int>(random() % std::uint32_t(h));
    const int side = 1 + static_cast<int>(random() % 9);
    changes.push_back({x0, y0, std::min(w, x0 + side), std::min(h, y0 + side)});
  }
  return changes;
}

// From nothing, every output pixel computed by the region resampler is the
// library's own: its weights, order of sums and encoding are reproduced.
TEST(RegionResample, ComputesEveryPixelAsTheWholeResample) {
  std::mt19937 random(19);
  for (const Geometry& g : kGeometries) {
    for (const bool alpha : {false, true}) {
      SCOPED_TRACE(std::string(g.name) + (alpha ? ", alpha weighted" : ""));
      const Picture p = Noise(g.width, g.height, random);
      const ResampleRegion region = RegionOf(g);
      const std::vector<std::uint32_t> want = Whole(p, region, alpha);
      const RegionResampler resampler({g.width, g.height}, region, alpha);
      std::vector<std::uint32_t> got(want.size(), 0);
      resampler.Update(p.View(alpha), {0, 0, region.width, region.height}, got.data(),
                       region.width);
      EXPECT_EQ(Difference(got, want, region.width), "");
    }
  }
}

// A change to part of the picture: the outputs it reaches recomputed over
// the last ones give exactly the whole resample of the changed picture.
TEST(RegionResample, AChangeRecomputedWhereItReachesGivesTheWholeResample) {
  std::mt19937 random(5);
  for (const Geometry& g : kGeometries) {
    const ResampleRegion region = RegionOf(g);
    for (const bool alpha : {false, true}) {
      Picture p = Noise(g.width, g.height, random);
      const RegionResampler resampler({g.width, g.height}, region, alpha);
      std::vector<std::uint32_t> last = Whole(p, region, alpha);
      for (const PixelRect& change : ChangesFor(g.width, g.height, random)) {
        SCOPED_TRACE(std::string(g.name) + (alpha ? ", alpha weighted" : "") + ", change " +
                     std::to_string(change.x0) + "," + std::to_string(change.y0) + " to " +
                     std::to_string(change.x1) + "," + std::to_string(change.y1));
        for (int y = change.y0; y < change.y1; ++y)
          for (int x = change.x0; x < change.x1; ++x)
            p.pixels[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] =
                static_cast<std::uint32_t>(random());
        const std::vector<std::uint32_t> want = Whole(p, region, alpha);
        const PixelRect reach = resampler.Reach(change);
        resampler.Update(p.View(alpha), reach, last.data(), region.width);
        // Equal everywhere: also where it was left, outside the reach.
        ASSERT_EQ(Difference(last, want, region.width), "");
      }
    }
  }
}

// What a one-pixel change reaches is a few output pixels, not the area:
// the filter's four taps each way, scaled.
TEST(RegionResample, AOnePixelChangeReachesOnlyTheFilterAround) {
  const struct {
    int width, height;
    Placement placement;
    std::int64_t most;
  } cases[] = {
      {1024, 1024, Fit{}, 5 * 5},  // down: a pixel reaches about 4 outputs a side
      {98, 67, Fit{}, 3 * 3},      // scale 1: Catmull-Rom is 0 at whole pixels
      {25, 17, Stretch{}, 17 * 17},  // up by 4: 4 taps of 4 outputs each
  };
  for (const auto& c : cases) {
    const ResampleRegion region = prepare_detail::ScalingRegion({c.width, c.height}, c.placement);
    const RegionResampler resampler({c.width, c.height}, region, false);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.width / 2, c.height / 2},
                               std::pair{c.width - 1, c.height - 1}}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                   std::to_string(x) + "," + std::to_string(y));
      const PixelRect reach = resampler.Reach({x, y, x + 1, y + 1});
      EXPECT_GT(reach.Area(), 0);
      EXPECT_LE(reach.Area(), c.most);
    }
  }
}

}  // namespace
