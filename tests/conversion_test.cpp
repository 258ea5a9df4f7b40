// The step every picture takes with the command line's options: with the
// defaults it is the window's conversion, byte for byte and dot for dot;
// with others the preview shows the levels the text encodes. And what the
// options let a reader skip. (Their spelling: tests/web/panelpass_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/Formats.h"
#include "codecs/Jpeg.h"
#include "conversion/Conversion.h"
#include "conversion/PanelPass.h"
#include "panel/PanelFormats.h"
#include "support/Cases.h"
#include "support/Scratch.h"

namespace {

const std::string kFixtures = PANELCONV_TEST_DATA "/fixtures/";

TDecodedPicture Read(const std::string& name,
                     const PanelOptions& options = {}) {
  TInputFile in = TInputFile::Open(kFixtures + name);
  return ReadPicture(in, DecodeHintsFor(PeekPictureSize(in), options));
}

class Defaults : public testing::TestWithParam<const char*> {};

// The window reads the picture itself through the canvas, outside
// positions as clInvalid; the step places it first. Both must agree.
TEST_P(Defaults, GiveTheWindowsTextAndPreview) {
  const std::string name = GetParam();
  TDecodedPicture picture = Read(name);
  std::vector<std::uint32_t> step_preview(PreviewWidth * PreviewHeight);
  const PanelPass pass = RunPanelPass(picture, {}, step_preview);
  PanelText step_text;
  step_text.Assign(pass.bytes);

  TBitmap source;
  source.Assign(picture.Width, picture.Height, picture.Pixels);
  PanelText window_text;
  TBitmap window_preview(PreviewWidth, PreviewHeight);
  ConvertPicture(source.Canvas, window_preview.Canvas, window_text);

  EXPECT_EQ(step_text.View(), window_text.View());
  EXPECT_EQ(PanelTextOf(pass.bytes), window_text.View());
  EXPECT_EQ(step_text.View(),
            ReadFile(kFixtures + name.substr(0, name.find('.')) + ".txt"));
  EXPECT_TRUE(std::equal(step_preview.begin(), step_preview.end(),
                         window_preview.ScanLines()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Defaults,
                         testing::Values("rgb24.bmp", "pal8.bmp", "rle8.bmp",
                                         "rgb16.bmp", "small.bmp", "large.bmp",
                                         "rgb24.png", "deep16.png"),
                         [](const testing::TestParamInfo<const char*>& row) {
                           const std::string n = row.param;
                           return n.substr(0, n.find('.')) + "_" +
                                  n.substr(n.find('.') + 1);
                         });

// Each dot shows the level the text encodes for its pixel, as k x 16,
// whatever chose it; outside the picture the cut invalid colour.
TEST(RunPanelPass, PreviewsTheChosenLevelsAsTheTextEncodesThem) {
  for (const LevelMode mode : AllLevelModes) {
    SCOPED_TRACE(std::string(LevelModeName(mode)));
    PanelOptions options;
    options.prepare.placement = Fit{};
    options.levels = mode;
    PanelText text;
    std::vector<std::uint32_t> preview(PreviewWidth * PreviewHeight);
    const PanelPass pass =
        RunPanelPass(Read("large.bmp", options), options, preview);
    const std::vector<std::uint32_t>& area = pass.chosen;
    text.Assign(pass.bytes);
    ASSERT_TRUE(text.Complete());
    const std::vector<std::uint32_t> decoded =
        PanelColoursOf(PanelBytesOf(text));
    for (int y = 0; y < PanelHeight; ++y)
      for (int x = 0; x < PanelWidth; ++x) {
        const TColor dot = preview[std::size_t(y * PreviewCellHeight) * PreviewWidth +
                                   std::size_t(x * PreviewCellWidth)];
        const std::uint32_t colour = area[y * PanelWidth + x];
        ASSERT_EQ(colour & ~QuantiseMask, 0u) << x << "," << y;
        ASSERT_EQ(dot, colour) << x << "," << y;
        // Decoding gives k x 17: masked, the same levels again.
        ASSERT_EQ(decoded[y * PanelWidth + x] & QuantiseMask, colour);
      }
    // 160 x 120 fitted is 89 x 67: bars of the invalid colour, cut.
    EXPECT_EQ(area[0], 0xF0F0F0u);
    EXPECT_EQ(area[PanelWidth - 1], 0xF0F0F0u);
  }
}

PanelOptions With(Placement placement,
                        std::optional<std::uint32_t> background = {},
                        LevelMode levels = LevelMode::Cut) {
  return {{placement, background}, levels, {}};
}

struct HintCase {
  const char* name;
  std::optional<TPictureSize> size;
  PanelOptions options;
  bool keep_alpha;
  int min_width, min_height;
};

const HintCase kHints[] = {
    {"unknown_size", std::nullopt, With(Fill{}), false, 0, 0},
    {"crop_takes_the_whole_picture", TPictureSize{4000, 3000}, With(Crop{2, 2}),
     false, 0, 0},
    // Twice the picture's scaled size: covering 98 x 67, 4000 x 3000 is
    // scaled to 98 x 73.5; fitted, to 89.3 x 67.
    {"fill", TPictureSize{4000, 3000}, With(Fill{}), false, 196, 147},
    // Decoded at a quarter (200 x 150), not an eighth.
    {"fill_a_smaller_photo", TPictureSize{800, 600}, With(Fill{}), false, 196,
     147},
    {"stretch", TPictureSize{4000, 3000}, With(Stretch{}), false, 196, 134},
    {"never_more_than_the_picture", TPictureSize{100, 50}, With(Fit{}), false,
     100, 50},
    {"background_keeps_alpha", TPictureSize{4000, 3000},
     With(Fit{}, 0x000000), true, 179, 134},
    {"background_keeps_alpha_of_a_crop", std::nullopt, With(Crop{}, 0xFFFFFF),
     true, 0, 0},
};

class Hints : public testing::TestWithParam<HintCase> {};

TEST_P(Hints, AskForNoMoreThanTheOptionsUse) {
  const HintCase& c = GetParam();
  const TDecodeHints hints = DecodeHintsFor(c.size, c.options);
  EXPECT_EQ(hints.KeepAlpha, c.keep_alpha);
  EXPECT_EQ(hints.MinWidth, c.min_width);
  EXPECT_EQ(hints.MinHeight, c.min_height);
  if (c.size && c.min_width > 0) {
    const TPictureSize need = SmallestUsefulSize(
        {static_cast<int>(c.size->Width), static_cast<int>(c.size->Height)},
        c.options.prepare);
    EXPECT_EQ(need, (TPictureSize{c.min_width, c.min_height}));
  }
}

INSTANTIATE_NAMED_CASES(Sizes, Hints, HintCase, kHints);

TEST(DecodeHintsFor, TakesASizeBeyondAnyPicture) {
  const TDecodeHints hints =
      DecodeHintsFor(TPictureSize{UINT32_MAX, 1}, With(Fill{}));
  EXPECT_GT(hints.MinWidth, 0);
  EXPECT_EQ(hints.MinHeight, 1);
}

TEST(RunPanelPass, RefusesBadOptions) {
  const TDecodedPicture picture = Read("rgb24.bmp");
  EXPECT_TRUE(RefusalOf<PrepareOptionError>(
      [&] { RunPanelPass(picture, With(Crop{-1, 0})); }));
  EXPECT_TRUE(RefusalOf<PrepareOptionError>(
      [&] { DecodeHintsFor(std::nullopt, With(Fit{}, 0x1000000)); }));
}

}  // namespace
