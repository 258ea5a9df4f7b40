// The command line's options reach the library as typed: each run of
// panelconv gives the bytes, text or C source the library makes of the
// same fixture with the same options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "codecs/Formats.h"
#include "conversion/PanelPass.h"
#include "panel/PanelFormats.h"
#include "support/Cases.h"
#include "support/Scratch.h"

namespace {

const std::string kFixtures = PANELCONV_TEST_DATA "/fixtures/";

// The library's pass over the fixture, read as the options allow.
PanelPass LibraryPass(const std::string& fixture, const PanelOptions& options) {
  TInputFile in = TInputFile::Open(kFixtures + fixture);
  const TDecodedPicture picture =
      ReadPicture(in, DecodeHintsFor(PeekPictureSize(in), options));
  return RunPanelPass(picture, options);
}

// panelconv ARGS FIXTURE OUT, and what it wrote.
std::string Panelconv(const std::string& args, const std::string& fixture) {
  ScratchDir dir;
  const std::string out = dir / "out";
  const std::string command = std::string("'") + PANELCONV_CLI + "' " + args +
                              " '" + kFixtures + fixture + "' '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return FileExists(out) ? ReadFile(out) : std::string();
}

PanelOptions With(Placement placement,
                        std::optional<std::uint32_t> background = {},
                        LevelMode levels = LevelMode::Cut) {
  return {{placement, background}, levels, {}};
}

struct OptionCase {
  const char* name;
  const char* args;
  const char* fixture;
  PanelOptions options;
};

const OptionCase kOptions[] = {
    {"crop", "--crop 30,20", "large.bmp", With(Crop{30, 20})},
    // Partly past the edge; wholly past it is refused (cli/options_test.sh).
    {"crop_past_the_edge", "--crop=140,0", "large.bmp", With(Crop{140, 0})},
    {"crop_of_a_small_picture_over_a_background",
     "--crop 10,10 --background navy", "small.bmp",
     With(Crop{10, 10}, 0x800000)},
    {"fit", "--fit", "large.bmp", With(Fit{})},
    {"fit_with_bars_of_background", "--fit --background '#102030'", "large.bmp",
     With(Fit{}, 0x302010)},
    {"fill", "--fill", "large.bmp", With(Fill{})},
    {"stretch", "--stretch", "deep16.png", With(Stretch{})},
    {"fill_of_a_small_picture", "--fill", "small.bmp", With(Fill{})},
    {"round", "--levels round", "rgb24.png", With(Crop{}, {}, LevelMode::Round)},
    {"diffusion", "--levels diffusion", "rgb24.png",
     With(Crop{}, {}, LevelMode::Diffusion)},
    {"ordered", "--levels=ordered", "rgb24.png",
     With(Crop{}, {}, LevelMode::Ordered)},
    {"blue_noise", "--levels blue-noise", "rgb24.png",
     With(Crop{}, {}, LevelMode::BlueNoise)},
    {"best", "--levels best", "rgb24.png", With(Crop{}, {}, LevelMode::Best)},
    {"any_order", "--levels diffusion --background=WHITE --fill", "deep16.png",
     With(Fill{}, 0xFFFFFF, LevelMode::Diffusion)},
    {"explicit_defaults", "--crop 0,0 --levels cut", "small.bmp", With(Crop{})},
};

class CommandLine : public testing::TestWithParam<OptionCase> {};

TEST_P(CommandLine, GivesTheLibrarysBytesInEachFormat) {
  const OptionCase& c = GetParam();
  const PanelPass pass = LibraryPass(c.fixture, c.options);
  const PanelBytes& bytes = pass.bytes;
  EXPECT_EQ(Panelconv(std::string(c.args) + " --format binary", c.fixture),
            PanelBinaryOf(bytes));
  EXPECT_EQ(Panelconv(c.args, c.fixture), PanelTextOf(bytes));
  // The C source the web page hands out for the same picture and options:
  // the array named after the fixture, the options spelt one way.
  EXPECT_EQ(Panelconv(std::string(c.args) + " --format c", c.fixture),
            PanelOutput(pass, c.options, PanelFormat::C, c.fixture));
}

INSTANTIATE_NAMED_CASES(Options, CommandLine, OptionCase, kOptions);

}  // namespace
