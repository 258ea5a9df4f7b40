// Preparing the panel area: where the picture goes, what shows beside it,
// alpha over a background, and scaling in linear light. Small synthetic
// pictures whose right answers are known in advance.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/PanelPass.h"
#include "conversion/Placements.h"
#include "conversion/Prepare.h"
#include "conversion/ResampleProbe.h"
#include "support/Cases.h"
#include "support/Pictures.h"

namespace {

constexpr std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r | g << 8 | b << 16);
}
constexpr int Channel(std::uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }
// The shown level k of a channel value, rounded to the nearest k x 17.
int Level(int v) { return (v + 8) / 17; }

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  bool has_alpha = false;

  Picture(int w, int h, const std::function<std::uint32_t(int, int)>& at,
          bool alpha = false)
      : width(w), height(h), has_alpha(alpha) {
    pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.push_back(at(x, y));
  }
  TDecodedPicture View() const { return PictureOf(width, height, pixels, has_alpha); }
  std::uint32_t At(int x, int y) const { return pixels[y * width + x]; }
};

PreparedArea PrepareArea(const Picture& p, Placement placement,
                         std::optional<std::uint32_t> bg = {}) {
  return PreparePanelArea(p.View(), {placement, bg});
}
std::vector<std::uint32_t> Prepare(const Picture& p, Placement placement,
                                   std::optional<std::uint32_t> bg = {}) {
  return PrepareArea(p, placement, bg).colours;
}
std::uint32_t At(const std::vector<std::uint32_t>& area, int x, int y) {
  return area[y * PanelWidth + x];
}
std::uint32_t At(const PreparedArea& area, int x, int y) {
  return At(area.colours, x, y);
}
bool Covered(const PreparedArea& area, int x, int y) {
  return area.covered[y * PanelWidth + x] != 0;
}

// Every pixel distinct, all 256 values in each channel.
std::uint32_t Pattern(int x, int y) {
  return Rgb((x * 7 + y) & 0xFF, (y * 13 + x * 3) & 0xFF, (x ^ y) & 0xFF);
}

// ---- Crop: a copy of the source, what lies outside it shown as such ----

struct CropCase {
  const char* name;
  int width, height;  // of the source
  Crop crop;
  std::optional<std::uint32_t> background;
};


const CropCase kCrops[] = {
    {"default_on_larger_source", 120, 80, {}, {}},
    {"default_on_exact_source", PanelWidth, PanelHeight, {}, {}},
    {"default_on_smaller_source", 50, 30, {}, {}},
    {"default_on_smaller_source_with_background", 50, 30, {}, Rgb(1, 2, 3)},
    {"offset", 200, 100, {37, 11}, {}},
    {"past_the_right_and_bottom_edges", 120, 80, {100, 70}, {}},
    {"past_the_edges_with_background", 120, 80, {100, 70}, Rgb(0, 128, 255)},
    {"wholly_outside", 120, 80, {120, 0}, {}},
    {"largest_offsets", 120, 80, {INT_MAX, INT_MAX}, Rgb(9, 9, 9)},
    {"one_pixel_source", 1, 1, {}, {}},
};

class CropPlacement : public testing::TestWithParam<CropCase> {};

TEST_P(CropPlacement, CopiesTheSourceAndShowsTheRestAsOutside) {
  const CropCase& c = GetParam();
  const Picture source(c.width, c.height, Pattern);
  const auto area = PrepareArea(source, c.crop, c.background);
  ASSERT_EQ(area.colours.size(), std::size_t{PanelWidth * PanelHeight});
  ASSERT_EQ(area.covered.size(), std::size_t{PanelWidth * PanelHeight});
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; ++x) {
      const std::int64_t sx = std::int64_t{c.crop.x} + x, sy = std::int64_t{c.crop.y} + y;
      const bool inside = sx < c.width && sy < c.height;
      const std::uint32_t expected =
          inside ? source.At(static_cast<int>(sx), static_cast<int>(sy))
                 : c.background.value_or(OutsideFill);
      ASSERT_EQ(At(area, x, y), expected) << "at " << x << "," << y;
      // Only the mask tells outside: a background covers every position.
      ASSERT_EQ(Covered(area, x, y), inside || c.background.has_value())
          << "at " << x << "," << y;
    }
}

INSTANTIATE_NAMED_CASES(Placement, CropPlacement, CropCase, kCrops);

TEST(CropPlacement, DropsBitsTwentyFourToThirtyOneOfEveryColour) {
  // Whatever a decoder left in bits 24-31 of a picture without alpha (a
  // browser's 0xFF, say) changes no colour: the window's pass masks them
  // too, and the area marks outside positions by its mask, not by a colour.
  for (const std::uint32_t top : {0x5A000000u, 0xFF000000u}) {
    const Picture source(PanelWidth, PanelHeight,
                         [&](int x, int y) { return Pattern(x, y) | (x & 1 ? top : 0); });
    const PreparedArea area = PrepareArea(source, Crop{});
    for (int y = 0; y < PanelHeight; ++y)
      for (int x = 0; x < PanelWidth; ++x) {
        ASSERT_EQ(At(area, x, y), Pattern(x, y)) << "at " << x << "," << y;
        ASSERT_TRUE(Covered(area, x, y));
      }
  }
}

// ---- Fit, Fill and Stretch: where the picture lands ----

struct ScaleCase {
  const char* name;
  int width, height;
  Placement placement;
  int x, y, w, h;  // the picture's rectangle on the panel area
  std::optional<std::uint32_t> background;
};


const ScaleCase kScalings[] = {
    // 300 x 100 becomes 98 x 32.67: 33 rows, bars of 17 above and below.
    {"fit_wide", 300, 100, Fit{}, 0, 17, 98, 33, {}},
    {"fit_wide_with_background", 300, 100, Fit{}, 0, 17, 98, 33, Rgb(0, 0, 128)},
    // 100 x 300 becomes 22.33 x 67: 22 columns, bars of 38.
    {"fit_tall", 100, 300, Fit{}, 38, 0, 22, 67, {}},
    // An odd remainder: 21 columns leave 77, 38 left and 39 right.
    {"fit_tall_odd_bars", 100, 320, Fit{}, 38, 0, 21, 67, Rgb(255, 255, 0)},
    {"fit_exact_shape", 196, 134, Fit{}, 0, 0, 98, 67, {}},
    {"fit_upscales_small_source", 2, 1, Fit{}, 0, 9, 98, 49, {}},
    {"fit_keeps_one_row_of_a_thin_source", 10000, 1, Fit{}, 0, 33, 98, 1, {}},
    {"fill_wide", 300, 100, Fill{}, 0, 0, 98, 67, {}},
    {"fill_tall", 100, 300, Fill{}, 0, 0, 98, 67, {}},
    {"fill_upscales_small_source", 3, 2, Fill{}, 0, 0, 98, 67, {}},
    {"stretch_wide", 300, 100, Stretch{}, 0, 0, 98, 67, {}},
    {"stretch_upscales_one_pixel", 1, 1, Stretch{}, 0, 0, 98, 67, {}},
};

class ScaledPlacement : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledPlacement, FillsItsRectangleAndLeavesBarsOutside) {
  const ScaleCase& c = GetParam();
  constexpr std::uint32_t kColour = Rgb(200, 100, 50);
  const Picture source(c.width, c.height, [](int, int) { return kColour; });
  const auto area = PrepareArea(source, c.placement, c.background);
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; ++x) {
      const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
      ASSERT_EQ(At(area, x, y), inside ? kColour : c.background.value_or(OutsideFill))
          << "at " << x << "," << y;
      ASSERT_EQ(Covered(area, x, y), inside || c.background.has_value())
          << "at " << x << "," << y;
    }
}

INSTANTIATE_NAMED_CASES(Placement, ScaledPlacement, ScaleCase, kScalings);

// A picture its reader decoded shrunk is placed in the source's own pixels:
// it covers what the same source at full size covers, in every placement.
TEST(ShrunkPlacement, CoversWhatTheFullSizeSourceCovers) {
  constexpr std::uint32_t kColour = Rgb(200, 100, 50);
  // 640 x 427 at 1/2 is 320 x 214, of another shape (1.495 against
  // 1.499): fitted from its own size it would be 66 rows high, not 65.
  const Picture full(640, 427, [](int, int) { return kColour; });
  const Picture half(320, 214, [](int, int) { return kColour; });
  for (const Placement placement :
       {Placement{Fit{}}, Placement{Fill{}}, Placement{Stretch{}}, Placement{Crop{600, 400}}}) {
    SCOPED_TRACE(std::string(PlacementName(placement)));
    TDecodedPicture shrunk = half.View();
    shrunk.Scale = 2;
    shrunk.Full = {640, 427};
    const PreparedArea want = PrepareArea(full, placement);
    const PreparedArea got = PreparePanelArea(shrunk, {placement, {}});
    EXPECT_EQ(got.covered, want.covered);
    for (std::size_t p = 0; p < PanelArea; ++p) {
      if (got.covered[p]) {
        ASSERT_EQ(got.colours[p], kColour) << p;
      }
    }
  }
}

TEST(ShrunkPlacement, RefusesAScaleThatDoesNotGiveThePicturesSize) {
  const Picture half(320, 214, [](int, int) { return 0u; });
  for (const auto& [scale, full] : std::vector<std::pair<int, TPictureSize>>{
           {2, {642, 427}}, {2, {640, 429}}, {0, {640, 427}}, {-2, {640, 427}}, {1, {300, 200}}}) {
    TDecodedPicture source = half.View();
    source.Scale = scale;
    source.Full = full;
    EXPECT_THROW(PreparePanelArea(source, {Fit{}, {}}), std::invalid_argument)
        << scale << " " << full.Width << "x" << full.Height;
  }
}

TEST(ScaledPlacement, AtTheSameSizeEveryModeCopiesThePixels) {
  // Scale 1 must not blur: a panel-sized picture comes through unchanged,
  // which also proves the sRGB tables' round trip for all 256 values.
  const Picture source(PanelWidth, PanelHeight, Pattern);
  for (const Placement& p : {Placement{Fit{}}, Placement{Fill{}}, Placement{Stretch{}}})
    EXPECT_EQ(Prepare(source, p), source.pixels) << "mode " << p.index();
}

// A band of white exactly as wide (or tall) as Fill keeps, black beside it.
Picture Band(int width, int height, int first, int last, bool across) {
  return Picture(width, height, [=](int x, int y) {
    const int at = across ? x : y;
    return at >= first && at < last ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
  });
}

TEST(ScaledPlacement, FillCutsBothSidesAlike) {
  // At scale 1 the cut is exact: one column off would show black.
  for (const auto& band : {Band(298, 67, 100, 198, true), Band(98, 301, 117, 184, false)}) {
    const auto area = Prepare(band, Fill{});
    for (std::uint32_t c : area) ASSERT_EQ(c, Rgb(255, 255, 255));
  }
  // At scale 1/2 the filter reaches past the cut on both sides alike.
  const auto area = Prepare(Band(596, 134, 200, 396, true), Fill{});
  for (int y = 0; y < PanelHeight; ++y) {
    for (int x = 0; x < PanelWidth / 2; ++x)
      ASSERT_NEAR(Channel(At(area, x, y), 1), Channel(At(area, PanelWidth - 1 - x, y), 1), 1)
          << "at " << x << "," << y;
    for (int x = 3; x < PanelWidth - 3; ++x) ASSERT_EQ(At(area, x, y), Rgb(255, 255, 255));
  }
  EXPECT_LT(Channel(At(area, 0, 0), 1), 255);  // the black beyond does reach in
}

// ---- Linear light ----

TEST(LinearLight, OnePixelStripesShrinkToTheLinearAverage) {
  // Black and white stripes average to 0.5 in linear light: sRGB 188,
  // level 11. Averaging the stored values would give 128, level 7 or 8.
  struct Stripes {
    int width, height;
    bool vertical;  // columns alternate, else rows
    Placement placement;
    // Where the picture itself ends, the filter sees its edge pixel
    // repeated beyond it (as libvips does), which a pattern at the finest
    // possible pitch shows: the two outer lines on each side are left out. Where Fill cuts,
    // the filter sees real pixels beyond the cut.
    bool edges_cut;
  };
  for (const Stripes& s : {Stripes{196, 134, true, Fill{}, false},
                           Stripes{1000, 700, true, Fill{}, false},
                           Stripes{1500, 500, true, Fill{}, true},
                           Stripes{333, 529, false, Fill{}, true},
                           Stripes{333, 229, false, Fill{}, false},
                           Stripes{777, 201, true, Stretch{}, false}}) {
    const Picture source(s.width, s.height, [&](int x, int y) {
      return ((s.vertical ? x : y) & 1) ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
    });
    const auto area = Prepare(source, s.placement);
    const int skip = s.edges_cut ? 0 : 2;
    for (int y = 0; y < PanelHeight; ++y)
      for (int x = 0; x < PanelWidth; ++x) {
        const int at = s.vertical ? x : y, side = s.vertical ? PanelWidth : PanelHeight;
        if (at < skip || at >= side - skip) continue;
        for (int i = 0; i < 3; ++i) {
          ASSERT_NEAR(Channel(At(area, x, y), i), 188, 1)
              << s.width << "x" << s.height << " at " << x << "," << y;
          ASSERT_EQ(Level(Channel(At(area, x, y), i)), 11);
        }
      }
  }
}

// ---- Alpha ----

TEST(Alpha, IsIgnoredWithoutBackground) {
  const Picture source(
      150, 100, [](int x, int y) { return Pattern(x, y) | static_cast<std::uint32_t>((x * 5) & 0xFF) << 24; },
      true);
  const auto area = Prepare(source, Crop{});
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; ++x) ASSERT_EQ(At(area, x, y), Pattern(x, y));
  // Scaled, the colours as stored: a half-transparent white stays white.
  const Picture white(300, 200, [](int, int) { return 0x80FFFFFFu; }, true);
  for (std::uint32_t c : Prepare(white, Fill{})) ASSERT_EQ(c, Rgb(255, 255, 255));
}

TEST(Alpha, IsCompositedOverTheBackgroundInLinearLight) {
  // 50% white over black: half the light, sRGB 188, not 128.
  const Picture half(120, 80, [](int, int) { return 0x80FFFFFFu; }, true);
  for (const Placement& p : {Placement{Crop{}}, Placement{Fill{}}, Placement{Stretch{}}})
    for (std::uint32_t c : Prepare(half, p, Rgb(0, 0, 0)))
      for (int i = 0; i < 3; ++i) ASSERT_EQ(Level(Channel(c, i)), 11) << std::hex << c;
  const auto area = Prepare(half, Crop{}, Rgb(0, 0, 0));
  EXPECT_NEAR(Channel(At(area, 0, 0), 0), 188, 1);
}

TEST(Alpha, OpaqueIsExactAndTransparentIsTheBackground) {
  constexpr std::uint32_t kBackground = Rgb(10, 200, 30);
  const Picture source(
      PanelWidth, PanelHeight,
      [](int x, int y) { return Pattern(x, y) | (y < 30 ? 0xFF000000u : 0u); }, true);
  const auto area = Prepare(source, Crop{}, kBackground);
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; ++x)
      ASSERT_EQ(At(area, x, y), y < 30 ? Pattern(x, y) : kBackground);
  // The same at scale 1, through the resampler.
  EXPECT_EQ(Prepare(source, Stretch{}, kBackground), area);
}

TEST(Alpha, TransparentColoursDoNotBleedWhenScaled) {
  // Opaque black beside transparent white: weighted by alpha, the white
  // carries no weight, so over black everything is black.
  const Picture source(
      401, 273, [](int x, int) { return x < 200 ? 0xFF000000u : 0x00FFFFFFu; }, true);
  for (const Placement& p : {Placement{Fill{}}, Placement{Stretch{}}, Placement{Fit{}}})
    for (std::uint32_t c : Prepare(source, p, Rgb(0, 0, 0))) ASSERT_EQ(c, 0u);
  // Over white, the boundary column is a linear-light mix, never darker
  // than black or lighter than white, and the transparent side is white.
  const auto area = Prepare(source, Stretch{}, Rgb(255, 255, 255));
  EXPECT_EQ(At(area, 0, 30), 0u);
  EXPECT_EQ(At(area, PanelWidth - 1, 30), Rgb(255, 255, 255));
}

// ---- Options ----

TEST(Options, OutOfRangeAreRefusedWithTheReason) {
  const Picture source(10, 10, Pattern);
  struct Bad {
    PrepareOptions options;
    const char* words;
  };
  for (const Bad& bad : {Bad{{Crop{-1, 0}, {}}, "crop offset -1,0 is negative"},
                         Bad{{Crop{0, -5}, {}}, "crop offset 0,-5 is negative"},
                         Bad{{Fit{}, 0x01000000}, "0x01000000 is not a 24-bit colour"}}) {
    SCOPED_TRACE(bad.words);
    if (const auto e = RefusalOf<PrepareOptionError>(
            [&] { PreparePanelArea(source.View(), bad.options); })) {
      EXPECT_NE(std::string(e->what()).find(bad.words), std::string::npos) << e->what();
    }
  }
  EXPECT_THROW(PreparePanelArea(PictureOf(10, 10, std::vector<std::uint32_t>(99)), {}),
               std::invalid_argument);
}

struct ColourCase {
  const char* text;
  std::uint32_t colour;  // 0x00BBGGRR
};

TEST(Options, ColoursParseAsHexOrBasicNames) {
  for (const ColourCase& c : {ColourCase{"#FF0000", Rgb(255, 0, 0)}, {"00ff00", Rgb(0, 255, 0)},
                              {"#0000fF", Rgb(0, 0, 255)}, {"#123456", Rgb(0x12, 0x34, 0x56)},
                              {"000000", 0}, {"black", 0}, {"WHITE", Rgb(255, 255, 255)},
                              {"Fuchsia", Rgb(255, 0, 255)}, {"aqua", Rgb(0, 255, 255)},
                              {"silver", Rgb(192, 192, 192)}, {"gray", Rgb(128, 128, 128)},
                              {"Grey", Rgb(128, 128, 128)}, {"maroon", Rgb(128, 0, 0)},
                              {"purple", Rgb(128, 0, 128)}, {"green", Rgb(0, 128, 0)},
                              {"lime", Rgb(0, 255, 0)}, {"olive", Rgb(128, 128, 0)},
                              {"yellow", Rgb(255, 255, 0)}, {"navy", Rgb(0, 0, 128)},
                              {"blue", Rgb(0, 0, 255)}, {"teal", Rgb(0, 128, 128)},
                              {"red", Rgb(255, 0, 0)}})
    EXPECT_EQ(ParseColour(c.text), c.colour) << c.text;

  for (const char* bad : {"", "#", "#12345", "1234567", "#GG0000", "bluee", "#red", " red",
                          "red ", "0x123456", "#1234567", "orange", "12 456"}) {
    SCOPED_TRACE(bad);
    if (const auto e = RefusalOf<PrepareOptionError>([&] { ParseColour(bad); })) {
      const std::string what = e->what();
      EXPECT_EQ(what.rfind("\"" + std::string(bad) + "\" is not a colour", 0), 0u) << what;
      EXPECT_NE(what.find("#RRGGBB, RRGGBB or one of black,"), std::string::npos) << what;
    }
  }
}

// ---- Shrinking on load ----

struct ShrinkCase {
  const char* name;
  TPictureSize source;
  Placement placement;
  TPictureSize smallest;
  int denominator;  // at most 8
};

TEST(ShrinkOnLoad, NeverBelowTwiceWhatResamplingMakes) {
  for (const ShrinkCase& c : {
           // 4:3 is taller than the panel: Fill makes 98 x 73.5 of it.
           ShrinkCase{"fill_photo", {4000, 3000}, Fill{}, {196, 147}, 8},
           {"fit_photo", {4000, 3000}, Fit{}, {179, 134}, 8},
           {"stretch", {400, 300}, Stretch{}, {196, 134}, 2},
           {"fill_wide", {3000, 1000}, Fill{}, {402, 134}, 4},
           {"crop_never_shrinks", {4000, 3000}, Crop{}, {4000, 3000}, 1},
           {"crop_far_never_shrinks", {4000, 3000}, Crop{100, 100}, {4000, 3000}, 1},
           {"small_source_stays", {100, 50}, Fill{}, {100, 50}, 1},
           {"capped_at_source", {1000, 100}, Fill{}, {1000, 100}, 1},
       }) {
    EXPECT_EQ(SmallestUsefulSize(c.source, {c.placement, {}}), c.smallest) << c.name;
    EXPECT_EQ(ShrinkDenominator(c.source, {c.placement, {}}), c.denominator) << c.name;
  }
  EXPECT_EQ(ShrinkDenominator({4000, 3000}, {Fill{}, {}}, 16), 16);
  EXPECT_EQ(ShrinkDenominator({4000, 3000}, {Fill{}, {}}, 1), 1);
}

TEST(ShrinkOnLoad, ScratchIsAFewRowsNotThePicture) {
  // 4000 x 3000 is 48 MB of pixels; the resampler's scratch stays far below.
  EXPECT_LT(ResampleScratchBytes({4000, 3000}, {Fill{}, {}}), std::size_t{1} << 20);
  EXPECT_EQ(ResampleScratchBytes({4000, 3000}, {Crop{}, {}}), 0u);
}

// ---- The same bytes on every platform ----

std::uint64_t Fnv1a(const std::vector<std::uint32_t>& area) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint32_t c : area)
    for (int i = 0; i < 4; ++i) h = (h ^ ((c >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}

TEST(Determinism, ResultsArePinnedToTheirBytes) {
  // Any compiler, optimisation level, C library or WebAssembly build must
  // give these bytes: a fused multiply-add or a libm call in the path would
  // show up here first.
  const Picture photo(523, 311, [](int x, int y) {
    return Rgb((x * x + y) % 251, (x * y / 7) % 256, (3 * x + 5 * y) % 256);
  });
  const Picture alpha(177, 201, [](int x, int y) {
    return Rgb(x % 256, y % 256, 99) | static_cast<std::uint32_t>((x + 2 * y) % 256) << 24;
  }, true);
  EXPECT_EQ(Fnv1a(Prepare(photo, Fill{})), 7700126139845455459ull) << "fill";
  EXPECT_EQ(Fnv1a(Prepare(photo, Fit{}, Rgb(1, 2, 3))), 4683163508030829134ull) << "fit";
  EXPECT_EQ(Fnv1a(Prepare(alpha, Stretch{}, Rgb(40, 80, 120))), 10931372034160988267ull) << "alpha";
  EXPECT_EQ(Fnv1a(Prepare(alpha, Crop{3, 4}, Rgb(40, 80, 120))), 6369205866292892549ull) << "composite";
}

}  // namespace
