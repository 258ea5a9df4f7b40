// The quantisers: what each mode must keep (the cut's bytes, shown levels,
// the area's light, positions outside the picture), the blue-noise data
// against its generator, and the same bytes for the same input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "panel/BlueNoise.h"
#include "panel/LinearLight.h"
#include "panel/Quantise.h"
#include "panel/VisibleError.h"
#include "panel/levels/EyeModel.h"

// Parameterised tests name a mode, not its byte.
void PrintTo(LevelMode mode, std::ostream* out) { *out << LevelModeName(mode); }

namespace {

using Area = std::vector<std::uint32_t>;

constexpr std::uint32_t Rgb(int r, int g, int b) {
  return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}
int ChannelOf(std::uint32_t colour, int c) {
  return (colour >> (8 * c)) & 0xFF;
}

Area Flat(std::uint32_t colour) { return Area(PanelArea, colour); }

// Something like a photo: smooth ramps in all three channels, a hard edge
// and fine texture, the same every run.
Area Scene() {
  Area area(PanelArea);
  std::uint32_t noise = 12345;
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int r = x * 255 / (PanelWidth - 1);
      const int g = y * 255 / (PanelHeight - 1);
      const int b = x < 60 ? 40 + (x + y) % 50 : 200 + int(noise >> 28);
      area[std::size_t(y) * PanelWidth + x] = Rgb(r, g, b);
    }
  return area;
}

// The scene with a block and a scattering of positions outside the picture.
Area SceneWithHoles() {
  Area area = Scene();
  for (std::size_t p = 0; p < PanelArea; ++p)
    if (p % 37 == 0 || (p % PanelWidth > 80 && p / PanelWidth > 50))
      area[p] = OutsidePicture;
  return area;
}

Area Chosen(Area area, LevelMode mode) {
  ChooseLevels(area, mode);
  return area;
}

double Linear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The mean linear light of each channel over the positions in the picture,
// of an area as chosen (levels in the upper bits) or as given (8-bit).
std::array<double, 3> MeanLight(const Area& area, const Area& like,
                                bool chosen) {
  std::array<double, 3> sum{};
  int count = 0;
  for (std::size_t p = 0; p < PanelArea; ++p) {
    if (like[p] == OutsidePicture) continue;
    ++count;
    for (int c = 0; c < 3; ++c) {
      const int v = ChannelOf(area[p], c);
      sum[c] += Linear(chosen ? PanelShownValue(v >> 4) : v);
    }
  }
  for (double& s : sum) s /= count;
  return sum;
}

class EveryMode : public testing::TestWithParam<LevelMode> {};
std::string ModeName(const testing::TestParamInfo<LevelMode>& row) {
  std::string name(LevelModeName(row.param));
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name;
}
INSTANTIATE_TEST_SUITE_P(Quantise, EveryMode, testing::ValuesIn(AllLevelModes),
                         ModeName);

// --- Names and the shown-level rule ----------------------------------------

TEST(LevelModeNames, EachNameParsesBackAndNothingElseDoes) {
  EXPECT_EQ(LevelModeNames(" "), "cut round diffusion ordered blue-noise best");
  for (LevelMode mode : AllLevelModes)
    EXPECT_EQ(ParseLevelMode(LevelModeName(mode)), mode);
  for (const char* wrong : {"", "Cut", "blue_noise", "bluenoise", "best ",
                            " round", "dither", "diffusion2"})
    EXPECT_EQ(ParseLevelMode(wrong), std::nullopt) << '"' << wrong << '"';
}

TEST(ShownLevels, TheDecodedTextShowsEachWrittenLevelAtSeventeenTimesIt) {
  // Levels written by a quantiser, through the text and back: the decoder
  // and PanelShownValue agree, and k x 17 spans 0 to 255.
  PanelText text;
  EncodePanel(text, [](int x, int y) {
    const int k = (x + y) % PanelLevels;
    return Rgb(QuantiserValue(k), QuantiserValue(15 - k), QuantiserValue(x % 16));
  });
  const std::vector<std::uint32_t> decoded = DecodePanelText(text.View());
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; ++x) {
      const int k = (x + y) % PanelLevels;
      ASSERT_EQ(decoded[std::size_t(y) * PanelWidth + x],
                Rgb(PanelShownValue(k), PanelShownValue(15 - k), PanelShownValue(x % 16)));
    }
  EXPECT_EQ(PanelShownValue(0), 0);
  EXPECT_EQ(PanelShownValue(15), 255);
}

TEST(AreaSize, EveryOtherSizeIsRefused) {
  for (std::size_t size : {std::size_t{0}, PanelArea - 1, PanelArea + 1}) {
    Area area(size, 0x808080);
    EXPECT_THROW(ChooseLevels(area, LevelMode::Diffusion),
                 std::invalid_argument);
    EXPECT_THROW(PerceivedError(area, Flat(0)), std::invalid_argument);
  }
}

// --- Cut and round -----------------------------------------------------------

TEST(Cut, IsExactlyTheWindowsMask) {
  Area area(PanelArea);
  std::uint32_t state = 99;
  for (std::size_t p = 0; p < PanelArea; ++p) {
    state = state * 1664525u + 1013904223u;
    area[p] = state;  // every bit pattern, alpha bytes included
  }
  area[0] = OutsidePicture, area[1] = 0x0F0F0F, area[2] = 0xF0F0F0;
  area[3] = 0xFFFFFF, area[4] = 0x7F123456;
  const Area cut = Chosen(area, LevelMode::Cut);
  for (std::size_t p = 0; p < PanelArea; ++p)
    ASSERT_EQ(cut[p], area[p] & QuantiseMask) << std::hex << area[p];
}

TEST(Round, GivesTheNearestShownValueOfEveryStoredValue) {
  Area area(PanelArea);
  for (std::size_t p = 0; p < PanelArea; ++p)
    area[p] = Rgb(p % 256, (p * 7 + 3) % 256, 255 - p % 256);
  const Area rounded = Chosen(area, LevelMode::Round);
  for (std::size_t p = 0; p < PanelArea; ++p)
    for (int c = 0; c < 3; ++c) {
      const int v = ChannelOf(area[p], c);
      const int k = ChannelOf(rounded[p], c) >> 4;
      for (int other = 0; other < PanelLevels; ++other)
        ASSERT_LE(std::abs(v - PanelShownValue(k)), std::abs(v - PanelShownValue(other)))
            << "value " << v << " gave level " << k;
    }
}

// --- What every mode keeps ---------------------------------------------------

TEST_P(EveryMode, WritesLevelsInTheUpperBitsOnly) {
  for (const Area& area : {Scene(), SceneWithHoles()}) {
    const Area chosen = Chosen(area, GetParam());
    for (std::size_t p = 0; p < PanelArea; ++p)
      ASSERT_EQ(chosen[p] & ~QuantiseMask, 0u) << p;
  }
}

TEST_P(EveryMode, KeepsColoursThePanelShowsExactly) {
  const std::uint32_t shown[] = {
      Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(17, 17, 17),
      Rgb(136, 136, 136), Rgb(238, 238, 238), Rgb(255, 0, 0),
      Rgb(34, 187, 102),  Rgb(51, 68, 221),   Rgb(119, 0, 255)};
  for (std::uint32_t colour : shown) {
    const Area chosen = Chosen(Flat(colour), GetParam());
    const std::uint32_t want = Rgb(QuantiserValue(ChannelOf(colour, 0) / 17),
                                   QuantiserValue(ChannelOf(colour, 1) / 17),
                                   QuantiserValue(ChannelOf(colour, 2) / 17));
    for (std::uint32_t c : chosen) ASSERT_EQ(c, want) << std::hex << colour;
  }
}

TEST_P(EveryMode, IgnoresBitsAboveTheColour) {
  Area plain = Scene(), tagged = Scene();
  for (std::size_t p = 0; p < PanelArea; ++p)
    tagged[p] |= std::uint32_t(p * 31 % 255) << 24;  // never 0xFF......
  EXPECT_EQ(Chosen(tagged, GetParam()), Chosen(plain, GetParam()));
}

TEST_P(EveryMode, OutsidePositionsKeepTheCutColourAndTakeNoError) {
  // Mid grey carries error at every pixel; every other position is outside,
  // so each pixel in the picture has outside neighbours.
  Area area = Flat(0x808080);
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; ++x)
      if ((x + y) % 2 == 0)
        area[std::size_t(y) * PanelWidth + x] = OutsidePicture;
  const Area chosen = Chosen(area, GetParam());
  for (std::size_t p = 0; p < PanelArea; ++p)
    if (area[p] == OutsidePicture) {
      ASSERT_EQ(chosen[p], 0xF0F0F0u) << p;
    }
  // Error that went to the outside positions would be lost from the light
  // of the picture, in the modes that move error about.
  const LevelMode mode = GetParam();
  if (mode != LevelMode::Diffusion && mode != LevelMode::Best) return;
  const auto got = MeanLight(chosen, area, true);
  const auto want = MeanLight(area, area, false);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 0.003) << c;
}

TEST(Outside, CountsNoErrorInThePerceivedError) {
  // A picture of shown colours with holes: whatever the holes, nothing is
  // wrong, and every mode finds that.
  Area area(PanelArea);
  for (std::size_t p = 0; p < PanelArea; ++p)
    area[p] = p % 5 == 0 ? OutsidePicture : Rgb(17 * (p % 16), 34, 255);
  for (LevelMode mode : AllLevelModes)
    EXPECT_EQ(PerceivedError(area, Chosen(area, mode)), 0.0)
        << LevelModeName(mode);
}

struct GreyCase {
  int value;
  double tolerance;  // of the area's mean linear light
};

double Lightness(double y) {
  return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

TEST(Diffusion, KeepsTheMeanLightOfFlatGreysWhereItCarriesAllItsError) {
  // Far off (60 px/degree) all the error is carried: what is left at the
  // end of the last row is all that goes; a level step is at most 0.08
  // here, so the mean is off by far less.
  LevelContext far;
  far.viewing.pixels_per_degree = 60;
  for (const GreyCase& c : {GreyCase{1, 1e-4},
                            {9, 1e-4},
                            {64, 2e-4},
                            {128, 2e-4},
                            {200, 2e-4},
                            {250, 3e-4}}) {
    Area area = Flat(Rgb(c.value, c.value, c.value));
    const Area like = area;
    ChooseLevels(area, LevelMode::Diffusion, far);
    const auto got = MeanLight(area, like, true);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(got[ch], Linear(c.value), c.tolerance) << c.value;
  }
}

TEST(Diffusion, NearerKeepsTheLightOfFlatGreysAtLeastAsWellAsRound) {
  // Nearer, part of each pixel's luminance error is let go rather than
  // carried into a pattern the eye would see. The light let go is lost,
  // but a flat grey comes no farther from its lightness than round's flat
  // level does (L*, with 0.1 to spare).
  for (const std::optional<double> ppd :
       {std::optional<double>{}, {10.0}, {15.0}, {20.0}, {30.0}, {40.0}}) {
    LevelContext context;
    context.viewing.pixels_per_degree = ppd;
    for (int v = 1; v < 255; v += 3) {
      Area area = Flat(Rgb(v, v, v));
      const Area like = area;
      ChooseLevels(area, LevelMode::Diffusion, context);
      const auto got = MeanLight(area, like, true);
      const double round = std::abs(Lightness(Linear(PanelShownValue((v + 8) / 17))) -
                                    Lightness(Linear(v)));
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_LE(std::abs(Lightness(got[ch]) - Lightness(Linear(v))),
                  round + 0.1)
            << v << " at " << ppd.value_or(0) << " px/degree";
    }
  }
}

TEST(ThresholdModes, KeepTheMeanLightOfFlatGreysToAMatrixStep) {
  // Each matrix tile holds every threshold once; the panel's partial tiles
  // leave a small remainder.
  for (LevelMode mode : {LevelMode::Ordered, LevelMode::BlueNoise})
    for (int v : {20, 100, 128, 180, 240}) {
      const Area area = Flat(Rgb(v, v, v));
      const auto got = MeanLight(Chosen(area, mode), area, true);
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(got[ch], Linear(v), 0.002)
            << LevelModeName(mode) << " " << v;
    }
}

// --- Threshold modes: stable from frame to frame
// ------------------------------

TEST(ThresholdModes, AStillRegionGivesTheSameLevelsInEveryFrame) {
  // Two frames of an animation that differ only in their top half.
  Area first = Scene(), second = Scene();
  for (std::size_t p = 0; p < PanelArea / 2; ++p) second[p] ^= 0x3F2A15;
  for (LevelMode mode : {LevelMode::Ordered, LevelMode::BlueNoise}) {
    const Area a = Chosen(first, mode), b = Chosen(second, mode);
    for (std::size_t p = PanelArea / 2; p < PanelArea; ++p)
      ASSERT_EQ(a[p], b[p]) << LevelModeName(mode) << " at " << p;
  }
}

// --- The blue-noise mask
// -------------------------------------------------------

TEST(BlueNoiseMask, IsWhatTheGeneratorMakes) {
  const std::vector<std::uint16_t> made =
      MakeBlueNoiseMask(BlueNoiseSide, BlueNoiseSeed);
  ASSERT_EQ(made.size(), BlueNoiseMask.size());
  EXPECT_TRUE(std::equal(made.begin(), made.end(), BlueNoiseMask.begin()));
}

TEST(BlueNoiseMask, SpreadsTheDotsOfEveryFillEvenly) {
  constexpr int S = BlueNoiseSide;
  std::vector<int> seen(S * S);
  for (std::uint16_t rank : BlueNoiseMask) ++seen.at(rank);
  for (int count : seen) ASSERT_EQ(count, 1);  // each threshold once

  // Sparse fills: no two dots close (a random pattern has neighbours).
  struct Sparse {
    int dots, min_distance_squared;  // spacing would be 8 and 4
  };
  for (const Sparse& fill : {Sparse{64, 25}, Sparse{256, 8}}) {
    std::vector<std::pair<int, int>> dots;
    for (int p = 0; p < S * S; ++p)
      if (BlueNoiseMask[p] < fill.dots) dots.emplace_back(p % S, p / S);
    for (std::size_t i = 0; i < dots.size(); ++i)
      for (std::size_t j = i + 1; j < dots.size(); ++j) {
        int dx = std::abs(dots[i].first - dots[j].first);
        int dy = std::abs(dots[i].second - dots[j].second);
        dx = std::min(dx, S - dx), dy = std::min(dy, S - dy);
        ASSERT_GE(dx * dx + dy * dy, fill.min_distance_squared) << fill.dots;
      }
  }
  // Dense fills: every row and column holds its share to within 4 (a
  // random pattern strays by 10 at half).
  for (int dots : {512, 1024, 2048, 3072}) {
    for (int line = 0; line < S; ++line) {
      int in_row = 0, in_column = 0;
      for (int i = 0; i < S; ++i) {
        in_row += BlueNoiseMask[line * S + i] < dots;
        in_column += BlueNoiseMask[i * S + line] < dots;
      }
      EXPECT_NEAR(in_row, dots / S, 4) << dots << " row " << line;
      EXPECT_NEAR(in_column, dots / S, 4) << dots << " column " << line;
    }
  }
}

// --- Best
// ------------------------------------------------------------------------

TEST(Best, NeverEndsWithMoreEyeErrorThanDiffusion) {
  Area gradient(PanelArea);
  for (std::size_t p = 0; p < PanelArea; ++p)
    gradient[p] = Rgb(p % PanelWidth * 2 + 30, 90, 200 - p / PanelWidth);
  for (const Area& area : {Scene(), SceneWithHoles(), gradient}) {
    const double diffusion =
        PerceivedError(area, Chosen(area, LevelMode::Diffusion));
    const double best = PerceivedError(area, Chosen(area, LevelMode::Best));
    EXPECT_GT(diffusion, 0);
    EXPECT_LT(best, diffusion);
    // And the cut, with no dithering at all, is worse than both.
    EXPECT_GT(PerceivedError(area, Chosen(area, LevelMode::Cut)), diffusion);
  }
}

// --- The distance ---------------------------------------------------------------

LevelContext At(double ppd) {
  LevelContext context;
  context.viewing.pixels_per_degree = ppd;
  return context;
}

Area ChosenAt(Area area, LevelMode mode, const LevelContext& context) {
  ChooseLevels(area, mode, context);
  return area;
}

TEST(Distance, ReachesTheEyeModelThatBestMinimises) {
  // Best told a distance leaves less error seen from there than best told
  // another distance, near and far, and the range lies between.
  const Area area = Scene();
  const Area near = ChosenAt(area, LevelMode::Best, At(15));
  const Area far = ChosenAt(area, LevelMode::Best, At(40));
  const Viewing seen_near{15.0}, seen_far{40.0};
  EXPECT_LT(PerceivedError(area, near, seen_near),
            PerceivedError(area, far, seen_near));
  EXPECT_LT(PerceivedError(area, far, seen_far),
            PerceivedError(area, near, seen_far));
  EXPECT_NE(Chosen(area, LevelMode::Best), near);
  EXPECT_NE(Chosen(area, LevelMode::Best), far);
}

// A drawn gradient from 51 to 204 across the columns, every row alike.
Area GreyRamp() {
  Area ramp(PanelArea);
  for (std::size_t p = 0; p < PanelArea; ++p) {
    const int v = static_cast<int>(
        std::lround(255 * (0.2 + 0.6 * double(p % PanelWidth) / (PanelWidth - 1))));
    ramp[p] = Rgb(v, v, v);
  }
  return ramp;
}

// For each column, how far the mean light the panel shows is from the
// ramp's, in L*.
std::vector<double> ColumnLightnessErrors(const Area& ramp, const Area& chosen) {
  std::vector<double> errors;
  for (int x = 0; x < PanelWidth; ++x) {
    double got = 0, want = 0;
    for (int y = 0; y < PanelHeight; ++y) {
      const std::size_t p = std::size_t(y) * PanelWidth + x;
      want += Linear(ChannelOf(ramp[p], 0));
      got += 0.2126 * Linear(PanelShownValue(ChannelOf(chosen[p], 0) >> 4)) +
             0.7152 * Linear(PanelShownValue(ChannelOf(chosen[p], 1) >> 4)) +
             0.0722 * Linear(PanelShownValue(ChannelOf(chosen[p], 2) >> 4));
    }
    errors.push_back(std::abs(Lightness(got / PanelHeight) -
                              Lightness(want / PanelHeight)));
  }
  return errors;
}

TEST(Best, KeepsTheLightOfEachColumnOfAGreyRamp) {
  // Seen from 30 and 40 px/degree, each column's mean light stays within
  // 0.45 L* of the ramp's (flat steps of the eye's error alone left 0.72
  // and 0.52).
  const Area ramp = GreyRamp();
  for (const double ppd : {30.0, 40.0}) {
    const std::vector<double> errors =
        ColumnLightnessErrors(ramp, ChosenAt(ramp, LevelMode::Best, At(ppd)));
    for (int x = 0; x < PanelWidth; ++x)
      EXPECT_LE(errors[std::size_t(x)], 0.45)
          << "column " << x << " at " << ppd << " px/degree";
  }
}

TEST(Distance, NearDiffusionGivesBackTheLightItDoesNotCarry) {
  // From 15 to 25 px/degree diffusion carries less of the luminance error to
  // the next pixels; the rest, kept by the column and given back below, must
  // still reach the column's mean: within 0.8 L* of the ramp's (0.56 to 0.74
  // measured; letting it go left 1.17 to 1.47, round 3.6).
  const Area ramp = GreyRamp();
  for (const double ppd : {15.0, 18.0, 20.0}) {
    const std::vector<double> errors = ColumnLightnessErrors(
        ramp, ChosenAt(ramp, LevelMode::Diffusion, At(ppd)));
    for (int x = 0; x < PanelWidth; ++x)
      EXPECT_LE(errors[std::size_t(x)], 0.8)
          << "column " << x << " at " << ppd << " px/degree";
  }
}

TEST(Distance, DiffusionIsRoundWhereNothingDitheredBeatsIt) {
  const Area area = Scene();
  EXPECT_EQ(ChosenAt(area, LevelMode::Diffusion, At(10)),
            Chosen(area, LevelMode::Round));
  EXPECT_NE(ChosenAt(area, LevelMode::Diffusion, At(15)),
            Chosen(area, LevelMode::Round));
  // Without a distance it carries as from 25 to 40; nearer it lets more of
  // the luminance go, and far off all the error is carried.
  EXPECT_EQ(ChosenAt(area, LevelMode::Diffusion, At(30)),
            Chosen(area, LevelMode::Diffusion));
  EXPECT_NE(ChosenAt(area, LevelMode::Diffusion, At(20)),
            Chosen(area, LevelMode::Diffusion));
  EXPECT_NE(ChosenAt(area, LevelMode::Diffusion, At(15)),
            ChosenAt(area, LevelMode::Diffusion, At(20)));
  EXPECT_NE(ChosenAt(area, LevelMode::Diffusion, At(60)),
            Chosen(area, LevelMode::Diffusion));
}

TEST(Distance, ModesThatDoNotDitherForTheEyeIgnoreIt) {
  const Area area = SceneWithHoles();
  for (LevelMode mode : {LevelMode::Cut, LevelMode::Round, LevelMode::Ordered,
                         LevelMode::BlueNoise})
    for (double ppd : {10.0, 20.0, 60.0})
      EXPECT_EQ(ChosenAt(area, mode, At(ppd)), Chosen(area, mode))
          << LevelModeName(mode) << " at " << ppd;
}

TEST(Distance, OutsideTheEyeModelsRangeIsRefused) {
  Area area = Scene();
  for (double ppd : {9.99, 60.01, 0.0, -20.0, std::nan("")})
    for (LevelMode mode : AllLevelModes)
      EXPECT_THROW(ChooseLevels(area, mode, At(ppd)), std::invalid_argument)
          << ppd;
  EXPECT_NO_THROW(ChooseLevels(area, LevelMode::Best, At(10)));
  area = Scene();
  EXPECT_NO_THROW(ChooseLevels(area, LevelMode::Best, At(60)));
}

TEST(EyeModel, FiltersHoldAtBothEndsOfTheRange) {
  // Each Gaussian of the model, at 10 and at 60 px/degree: normalised, and
  // its taps reach past three spreads, where what is cut off is below a
  // thousandth of the peak; the narrowest, under a pixel at 10 px/degree,
  // still has its peak at the centre and a symmetric fall.
  for (double ppd : {MinPixelsPerDegree, MaxPixelsPerDegree})
    for (double spread : {0.0283, 0.0392, 0.0536, 0.133, 0.386, 0.494, 4.336}) {
      const std::vector<double> taps = levels::GaussianTaps(spread, ppd);
      ASSERT_EQ(taps.size() % 2, 1u);
      const int radius = static_cast<int>(taps.size() / 2);
      double sum = 0;
      for (double t : taps) sum += t;
      EXPECT_NEAR(sum, 1.0, 1e-12) << spread << " at " << ppd;
      EXPECT_GE(radius, 3 * spread * ppd) << spread << " at " << ppd;
      const double s = spread * ppd;
      EXPECT_LT(std::exp(-(radius + 1.0) * (radius + 1.0) / (s * s)), 1e-3);
      for (int x = 1; x <= radius; ++x) {
        EXPECT_EQ(taps[std::size_t(radius + x)], taps[std::size_t(radius - x)]);
        EXPECT_LE(taps[std::size_t(radius + x)],
                  taps[std::size_t(radius + x - 1)]);
      }
    }
}

// --- The visible error --report gives ----------------------------------------

TEST(VisibleError, IsNoneForShownColoursAndCountsNothingOutside) {
  Area area(PanelArea), chosen(PanelArea);
  for (std::size_t p = 0; p < PanelArea; ++p) {
    const int k = int(p % 16);
    area[p] = p % 7 == 0 ? OutsidePicture : Rgb(17 * k, 34, 255 - 17 * k);
    chosen[p] = p % 7 == 0 ? 0xF0F0F0 : Rgb(QuantiserValue(k), QuantiserValue(2), QuantiserValue(15 - k));
  }
  for (double ppd : {10.0, 20.36, 60.0}) {
    const VisibleError none = MeasureVisibleError(area, chosen, ppd);
    EXPECT_NEAR(none.mean, 0, 1e-9) << ppd;
    EXPECT_NEAR(none.p95, 0, 1e-9) << ppd;
    for (std::size_t p = 0; p < PanelArea; p += 7) EXPECT_EQ(none.at[p], 0.0f);
  }
}

TEST(VisibleError, FallsWithTheDistanceAndRefusesWhatItCannotMeasure) {
  // The same dither is harder to see from farther off.
  const Area area = Scene();
  const Area chosen = Chosen(area, LevelMode::Ordered);
  double nearer = 1e9;
  for (double ppd : {15.0, 20.0, 30.0, 40.0, 60.0}) {
    const VisibleError e = MeasureVisibleError(area, chosen, ppd);
    EXPECT_GT(e.mean, 0) << ppd;
    EXPECT_LT(e.mean, nearer) << ppd;
    EXPECT_GE(e.p95, e.mean) << ppd;
    nearer = e.mean;
  }
  EXPECT_THROW(MeasureVisibleError(area, chosen, 9.9), std::invalid_argument);
  EXPECT_THROW(MeasureVisibleError(area, chosen, 61), std::invalid_argument);
  EXPECT_THROW(MeasureVisibleError(Area(10), chosen, 20), std::invalid_argument);
  EXPECT_NEAR(PixelsPerDegree(35, 0.3), 20.3642, 1e-3);  // 350 tan(1 degree) / 0.3
  EXPECT_NEAR(DefaultPixelsPerDegree(), PixelsPerDegree(35, 0.3), 0);
}

// --- The same bytes everywhere
// ---------------------------------------------------

std::uint64_t Digest(const Area& area) {
  std::uint64_t h = 14695981039346656037u;  // FNV-1a
  for (std::uint32_t c : area)
    for (int i = 0; i < 4; ++i)
      h = (h ^ ((c >> (8 * i)) & 0xFF)) * 1099511628211u;
  return h;
}

TEST_P(EveryMode, GivesTheSameBytesEveryTimeAndOnEveryPlatform) {
  const Area area = SceneWithHoles();
  const Area once = Chosen(area, GetParam());
  EXPECT_EQ(Chosen(area, GetParam()), once);
  // Pinned: a compiler, library or platform that changes one level fails
  // here (the WebAssembly build included). A deliberate change of a mode
  // updates its digest.
  const std::uint64_t pinned[] = {0xd22c883f012643c5, 0xf19382316b042ba5,
                                  0xea851646545feb35, 0xb1e9bb4c52309055,
                                  0xc6b1a5b4ffafa105, 0x1a4c02fecf27a445};
  EXPECT_EQ(Digest(once), pinned[GetParam().Index()])
      << std::hex << "0x" << Digest(once);
}

// --- Linear light from basic operations
// ------------------------------------------

TEST(LinearLight, AgreesWithTheLibraryFunctions) {
  for (int v = 0; v < 256; ++v)
    EXPECT_NEAR(linear_light::kLinear[v], Linear(v), 1e-14) << v;
  for (double x : {0.0, -1e-6, -0.5, -1.0, -7.3, -40.0, -300.0, 2.5})
    EXPECT_NEAR(linear_light::Exp(x) / std::exp(x), 1.0, 1e-10) << x;
  for (double a : {1e-6, 0.008, 0.2, 0.5, 1.0})
    EXPECT_NEAR(linear_light::Root(a, 3), std::cbrt(a), 1e-15) << a;
}

}  // namespace
