// The window's Convert and the command line give the same bytes and the
// same preview for the same sources.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codecs/Bmp.h"
#include "codecs/Png.h"
#include "panel/PanelData.h"
#include "support/Cases.h"
#include "support/Scratch.h"
#include "support/UiHelpers.h"

namespace {

const std::string kFixtures = PANELCONV_TEST_DATA "/fixtures/";

class WindowAndCommandLine : public testing::TestWithParam<const char*> {};

TEST_P(WindowAndCommandLine, WriteTheSameTextAndPaintTheSamePreview) {
  const std::string source = kFixtures + GetParam();
  ScratchDir dir;
  MainWindow window;
  AnswerModals([] { Form1->Button1->Click(); }, {Choose(source)});
  Form1->SaveDialog1->FileName = dir / "window.txt";
  Form1->Button3->Click();

  const std::string command = std::string("'") + PANELCONV_CLI + "' '" + source + "' '" +
                              (dir / "cli.txt") + "' --preview '" + (dir / "cli.png") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::string window_text = ReadFile(dir / "window.txt");
  EXPECT_EQ(window_text.size(), PanelTextSize);
  EXPECT_EQ(window_text, ReadFile(dir / "cli.txt"));
  const std::string stem = std::string(GetParam()).substr(0, std::string(GetParam()).find('.'));
  EXPECT_EQ(window_text, ReadFile(kFixtures + stem + ".txt"));

  TInputFile png = TInputFile::Open(dir / "cli.png");
  const TDecodedPicture preview = ReadPng(png);
  TBitmap* painted = Form1->Image2->Picture->Bitmap;
  ASSERT_EQ(preview.Width, painted->Width);
  ASSERT_EQ(preview.Height, painted->Height);
  EXPECT_TRUE(std::equal(preview.Pixels.begin(), preview.Pixels.end(), painted->ScanLines()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WindowAndCommandLine,
                         testing::Values("rgb24.bmp", "pal8.bmp", "rle8.bmp", "rgb16.bmp",
                                         "small.bmp", "large.bmp"),
                         [](const testing::TestParamInfo<const char*>& row) {
                           return std::string(row.param).substr(0, std::string(row.param).find('.'));
                         });

// Bitmaps whose embedded profile is not sRGB's, which the window refused:
// now converted, as the command line converts them.
class ConvertedProfiles : public testing::TestWithParam<const char*> {};

TEST_P(ConvertedProfiles, WindowAndCommandLineConvertAlike) {
  const std::string source = std::string(PANELCONV_TEST_DATA "/") + GetParam();
  ScratchDir dir;
  MainWindow window;
  EXPECT_EQ(AnswerModals([] { Form1->Button1->Click(); }, {Choose(source)}), "");
  Form1->SaveDialog1->FileName = dir / "window.txt";
  Form1->Button3->Click();
  const std::string command = std::string("'") + PANELCONV_CLI + "' '" + source + "' '" +
                              (dir / "cli.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string window_text = ReadFile(dir / "window.txt");
  EXPECT_EQ(window_text.size(), PanelTextSize);
  EXPECT_EQ(window_text, ReadFile(dir / "cli.txt"));

  // The picture the window holds is the converted one, not the stored one.
  const TDecodedPicture converted = ReadBitmapFile(source);
  TBitmap* loaded = Form1->Image1->Picture->Bitmap;
  ASSERT_EQ(loaded->Width, converted.Width);
  ASSERT_EQ(loaded->Height, converted.Height);
  EXPECT_TRUE(std::equal(converted.Pixels.begin(), converted.Pixels.end(), loaded->ScanLines()));
  TInputFile in = TInputFile::Open(source);
  const std::vector<TColor> stored = ReadBitmap(in).Pixels;
  EXPECT_FALSE(std::equal(stored.begin(), stored.end(), loaded->ScanLines()));
}

INSTANTIATE_TEST_SUITE_P(Files, ConvertedProfiles,
                         testing::Values("bmpsuite/q/rgb24prof2.bmp", "profiles/icc-adobe.bmp"),
                         [](const testing::TestParamInfo<const char*>& row) {
                           std::string name = row.param;
                           name = name.substr(name.rfind('/') + 1);
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Every format, and the choices of the Options dialog: the window reads
// the picture and prepares it through the same core as the command line,
// so the same choices give the same files, byte for byte.
struct ChoiceCase {
  const char* name;
  const char* source;  // under tests/data
  const char* options;  // the command line's, as the dialog spells them
  TWindowChoices (*choices)();
  const char* target;  // the file name, whose ending is the format's
};

TWindowChoices Designed() { return {}; }
TWindowChoices FitDiffusion() {
  TWindowChoices c;
  c.Panel.prepare.placement = Fit{};
  c.Panel.levels = LevelMode::Diffusion;
  return c;
}
TWindowChoices FillRed() {
  TWindowChoices c;
  c.Panel.prepare.placement = Fill{};
  c.Panel.prepare.background = 0x0000FF;
  return c;
}
TWindowChoices StretchBlueNoiseBinary() {
  TWindowChoices c;
  c.Panel.prepare.placement = Stretch{};
  c.Panel.levels = LevelMode::BlueNoise;
  c.Format = PanelFormat::Binary;
  return c;
}
TWindowChoices CropBackgroundC() {
  TWindowChoices c;
  c.Panel.prepare.placement = Crop{40, 30};
  c.Panel.prepare.background = 0x808080;
  c.Format = PanelFormat::C;
  c.Name = "logo";
  c.Header = true;
  return c;
}
TWindowChoices BestForTheDistance() {
  TWindowChoices c;
  c.Panel.levels = LevelMode::Diffusion;
  c.SetViewing(60, 0.2);
  return c;
}
TWindowChoices FirmwareC() {
  TWindowChoices c;
  c.Format = PanelFormat::C;
  c.Progmem = true;
  c.Align = 4;
  c.Static = true;
  return c;
}
TWindowChoices RoundText() {
  TWindowChoices c;
  c.Panel.levels = LevelMode::Round;
  return c;
}

const ChoiceCase kChoiceCases[] = {
    {"png", "fixtures/rgb24.png", "", Designed, "out.txt"},
    {"jpeg_shrunk_for_fit", "codecs/jpeg/large-progressive.jpg", "--fit --levels diffusion",
     FitDiffusion, "out.txt"},
    {"gif_alpha_over_red", "codecs/gif/transparent.gif", "--fill --background '#FF0000'", FillRed,
     "out.txt"},
    {"webp_binary", "codecs/webp/lossy-alpha.webp", "--format binary --stretch --levels blue-noise",
     StretchBlueNoiseBinary, "out.bin"},
    {"bmp_c_with_header", "fixtures/large.bmp",
     "--format c --crop 40,30 --background '#808080' --name logo --header", CropBackgroundC,
     "out.c"},
    {"bmp_round", "fixtures/rgb24.bmp", "--levels round", RoundText, "out.txt"},
    {"webp_c_for_firmware", "codecs/webp/lossless.webp", "--format c --progmem --align 4 --static",
     FirmwareC, "out.c"},
    {"png_diffusion_for_a_distance", "fixtures/deep16.png",
     "--levels diffusion --viewing-distance 60 --pixel-pitch 0.2", BestForTheDistance, "out.txt"},
};

class WindowChoices : public testing::TestWithParam<ChoiceCase> {};

TEST_P(WindowChoices, GiveTheCommandLinesBytes) {
  const ChoiceCase& c = GetParam();
  const std::string source = std::string(PANELCONV_TEST_DATA "/") + c.source;
  ScratchDir dir;
  MainWindow window;
  Form1->SetChoices(c.choices());
  EXPECT_EQ(AnswerModals([] { Form1->Button1->Click(); }, {Choose(source)}), "");
  Form1->SaveDialog1->FileName = dir / c.target;
  EXPECT_EQ(AnswerModals([] { Form1->Button3->Click(); }), "");
  ScratchDir cli;
  const std::string command = std::string("'") + PANELCONV_CLI + "' " + c.options + " '" + source +
                              "' '" + (cli / c.target) + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadFile(dir / c.target), ReadFile(cli / c.target)) << command;
  EXPECT_EQ(ListDir(dir.Path()), ListDir(cli.Path()));  // the header too, and nothing else
  if (FileExists(cli / "out.h")) {
    EXPECT_EQ(ReadFile(dir / "out.h"), ReadFile(cli / "out.h"));
  }
  // The command line the dialog shows is the one just run.
  EXPECT_EQ(Form1->Choices().CommandLine(source, dir / c.target),
            "panelconv " + std::string(c.options) + (*c.options ? " " : "") + source + " " +
                (dir / c.target));

  // Chosen after the picture was loaded, the same: a choice that reads the
  // picture otherwise (alpha for a background, a JPEG shrunk for a
  // scaling) has it read again.
  ScratchDir later;
  Form1->SetChoices(Designed());
  EXPECT_EQ(AnswerModals([] { Form1->Button1->Click(); }, {Choose(source)}), "");
  Form1->SetChoices(c.choices());
  Form1->SaveDialog1->FileName = later / c.target;
  EXPECT_EQ(AnswerModals([] { Form1->Button3->Click(); }), "");
  EXPECT_EQ(ReadFile(later / c.target), ReadFile(cli / c.target));
}

INSTANTIATE_NAMED_CASES(Formats, WindowChoices, ChoiceCase, kChoiceCases);

}  // namespace
