// The pass the page and the command line run: with no options it gives the
// window's bytes, and its options are spelt one way only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codecs/Formats.h"
#include "conversion/Conversion.h"
#include "conversion/PanelPass.h"
#include "support/Pictures.h"

namespace {

// What the window's pass gives for a decoded picture.
std::string WindowText(const TDecodedPicture& picture) {
  TBitmap source;
  source.Assign(picture.Width, picture.Height, picture.Pixels);
  PanelText text;
  ConvertPicture(source.Canvas, nullptr, text);
  return std::string(text.View());
}

TEST(PanelPass, DefaultsGiveTheWindowsBytesForEveryFixture) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           PANELCONV_TEST_DATA "/fixtures")) {
    const std::string ext = entry.path().extension();
    if (ext != ".bmp" && ext != ".png") continue;
    SCOPED_TRACE(entry.path().string());
    TInputFile in = TInputFile::Open(entry.path().string());
    const TDecodedPicture picture = ReadPicture(in);
    const PanelPass pass = RunPanelPass(picture, PanelOptions{});
    EXPECT_EQ(PanelTextOf(pass.bytes), WindowText(picture));
    for (std::size_t i = 0; i < pass.chosen.size(); ++i)
      ASSERT_EQ(pass.chosen[i] & ~QuantiseMask, 0u) << "at " << i;
    ++checked;
  }
  EXPECT_GT(checked, 5);
}

struct Spelling {
  PanelOptions options;
  PanelFormat format;
  const char* spelt;
};

TEST(PanelPass, OptionsAreSpeltOneWay) {
  const auto with = [](Placement p, std::optional<std::uint32_t> bg,
                       LevelMode m) {
    PanelOptions o;
    o.prepare.placement = p;
    o.prepare.background = bg;
    o.levels = m;
    return o;
  };
  const Spelling cases[] = {
      {PanelOptions{}, PanelFormat::Text, ""},
      {PanelOptions{}, PanelFormat::C, "--format c"},
      {with(Crop{0, 0}, {}, LevelMode::Cut), PanelFormat::Binary,
       "--format binary"},
      {with(Crop{3, 0}, {}, LevelMode::Cut), PanelFormat::Text, "--crop 3,0"},
      {with(Fit{}, ParseColour("navy"), LevelMode::Cut), PanelFormat::Text,
       "--fit --background '#000080'"},
      {with(Fill{}, ParseColour("#a0b0c0"), LevelMode::BlueNoise),
       PanelFormat::C, "--format c --fill --background '#A0B0C0' --levels "
                       "blue-noise"},
      {with(Stretch{}, {}, LevelMode::Diffusion), PanelFormat::Text,
       "--stretch --levels diffusion"},
  };
  for (const Spelling& c : cases)
    EXPECT_EQ(PanelOptionsSpelling(c.options, c.format), c.spelt);
}

TEST(PanelPass, TheCSourceNamesItsPictureAndOptions) {
  PanelOptions o;
  o.prepare.placement = Fill{};
  const PanelPass pass = RunPanelPass(
      PictureOf(PanelWidth, PanelHeight, std::vector<std::uint32_t>(PanelArea, 0x808080)), o);
  const std::string c = PanelOutput(pass, o, PanelFormat::C, "art/My Logo.png");
  EXPECT_EQ(c.rfind("/* Panel data of My Logo.png\n   panelconv --format c "
                    "--fill */\n",
                    0),
            0u)
      << c.substr(0, 80);
  EXPECT_NE(c.find("const uint8_t PANELCONV_DATA_SPACE My_Logo[9849] = {"), std::string::npos);
  EXPECT_EQ(DecodePanelData(c).frames.at(0), pass.bytes);
  EXPECT_EQ(PanelOutput(pass, o, PanelFormat::Binary, "x").size(),
            PanelBytesSize);
}

TEST(PanelPass, CropOffsetsAreReadAsTheCommandLineTakesThem) {
  EXPECT_EQ(ParseCrop("0,0").x, 0);
  EXPECT_EQ(ParseCrop("12,345").y, 345);
  for (const char* bad : {"", ",", "1", "1,", ",2", "-1,0", "1,-0", "+1,2",
                          "1,2,3", "1 ,2", "0x1,2", "99999999999,0"}) {
    SCOPED_TRACE(bad);
    try {
      ParseCrop(bad);
      ADD_FAILURE() << "accepted";
    } catch (const PrepareOptionError& e) {
      EXPECT_EQ(std::string(e.what()),
                "\"" + std::string(bad) +
                    "\" is not a crop offset: give X,Y, two whole numbers "
                    "from 0");
    }
  }
}

}  // namespace
