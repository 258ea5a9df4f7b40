// The panel data text, checked against lines worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "panel/PanelData.h"
#include "support/Cases.h"

namespace {

// One pattern of alternating columns and the text it must give. Red is the lowest byte of a
// colour, and the six digits of the group run red, green, blue of the even pixel, then of the odd
// one.
struct LineCase {
  const char* name;
  std::uint32_t even;  // colour of columns 0, 2, ..., 96
  std::uint32_t odd;   // colour of columns 1, 3, ..., 97
  const char* group;   // the 15 characters every pair of the line gives
};

// A digit is 15 minus the upper four bits of its channel. In even_C0_red_odd_40_blue, red 0xC0 is
// level 12 and gives 3, blue 0x40 is level 4 and gives B, and the four channels at zero give F.
const LineCase kLines[] = {
    {"black", 0x000000, 0x000000, "0xFF,0xFF,0xFF,"},
    {"white", 0xFFFFFF, 0xFFFFFF, "0x00,0x00,0x00,"},
    {"even_white_odd_black", 0xFFFFFF, 0x000000, "0x00,0x0F,0xFF,"},
    {"pure_red", 0x0000FF, 0x0000FF, "0x0F,0xF0,0xFF,"},
    {"blue12_green34_red56", 0x123456, 0x123456, "0xAC,0xEA,0xCE,"},
    {"even_C0_red_odd_40_blue", 0x0000C0, 0x400000, "0x3F,0xFF,0xFB,"},
    // The mask truncates: only the upper 4 bits of a channel count.
    {"low_nibbles_like_black", 0x0F0F0F, 0x0F0F0F, "0xFF,0xFF,0xFF,"},
    {"high_nibbles_like_white", 0xF0F0F0, 0xF0F0F0, "0x00,0x00,0x00,"},
    // Bits 24-31 are not colour: the invalid colour is written as white.
    {"all_32_bits_like_white", 0xFFFFFFFF, 0xFFFFFFFF, "0x00,0x00,0x00,"},
    {"alpha_byte_ignored", 0x7F000000, 0xAB000000, "0xFF,0xFF,0xFF,"},
    // Every digit position carries its own channel.
    {"distinct_levels", 0x563412, 0xDEBC9A, "0xEC,0xA6,0x42,"},
    // The pair the README works through.
    {"readme_example", 0x123456, 0x0080FF, "0xAC,0xE0,0x7F,"},
};


class PanelLines : public testing::TestWithParam<LineCase> {};

TEST_P(PanelLines, WholeTextRepeatsTheWorkedGroup) {
  const LineCase& c = GetParam();
  PanelText text;
  EncodePanel(text, [&](int x, int) { return x % 2 == 0 ? c.even : c.odd; });

  // 49 pairs of 15 characters and CR LF make 737 characters a line, so 67 lines give the 49,379
  // that FrameOfAnyText expects.
  std::string line;
  for (int i = 0; i < PanelWidth / 2; ++i) line += c.group;
  line += "\r\n";
  std::string expected;
  for (int y = 0; y < PanelHeight; ++y) expected += line;

  // Completeness is asserted first, so that a text cut short is not reported as a long mismatch of
  // characters.
  ASSERT_TRUE(text.Complete());
  EXPECT_EQ(text.View(), expected);
}

INSTANTIATE_NAMED_CASES(Encoding, PanelLines, LineCase, kLines);

TEST(HexDigit, DigitsThenUpperCaseLetters) {
  const std::string expected = "0123456789ABCDEF";
  for (unsigned v = 0; v < 16; ++v)
    EXPECT_EQ(HexDigit(static_cast<std::uint8_t>(v)), expected[v]) << v;
}

TEST(QuantiseMask, KeepsUpperNibblesOfTheThreeChannelsOnly) {
  EXPECT_EQ(0xFFFFFFFFu & QuantiseMask, 0xF0F0F0u);
  EXPECT_EQ(0x0F0F0Fu & QuantiseMask, 0u);
  // The top byte 0x12 goes altogether, and 0x34, 0x56 and 0x78 each lose their lower four bits.
  EXPECT_EQ(0x12345678u & QuantiseMask, 0x305070u);
}

TEST(PanelTextLayout, FrameOfAnyText) {
  // A picture whose every pixel differs exercises all the digit positions.
  PanelText text;
  // Unsigned products wrap round instead of overflowing, which scatters the bits of neighbouring
  // pixels and gives the same picture in every run.
  EncodePanel(text, [](int x, int y) {
    return static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u);
  });
  const std::string_view t = text.View();
  ASSERT_EQ(t.size(), 49379u);
  EXPECT_EQ(t.substr(0, 2), "0x");
  EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(t[2])));
  EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(t[3])));
  EXPECT_EQ(t[4], ',');
  EXPECT_EQ(t[735], '\r');  // bytes 736 and 737, counting from 1
  EXPECT_EQ(t[736], '\n');
  EXPECT_EQ(t.substr(t.size() - 3), ",\r\n");
  // The x of each 0x is lower case by design, so only a to f are refused; a space or NUL would be
  // a position that was not written.
  for (char ch : t)
    EXPECT_FALSE((ch >= 'a' && ch <= 'f') || ch == ' ' || ch == '\0') << ch;
  // Every line has the same frame: 147 literals then CR LF.
  for (int y = 0; y < PanelHeight; ++y) {
    const std::string_view line = t.substr(y * LineTextSize, LineTextSize);
    // 98 pixels of three digits, two digits to a literal, make 147 literals of five characters, so
    // CR LF starts at index 735.
    for (std::size_t i = 0; i < 147; ++i) {
      EXPECT_EQ(line.substr(i * 5, 2), "0x");
      EXPECT_EQ(line[i * 5 + 4], ',');
    }
    EXPECT_EQ(line.substr(735), "\r\n");
  }
}

TEST(PanelTextLayout, RefusesMoreThanOnePicture) {
  PanelText text;
  EncodePanel(text, [](int, int) { return 0u; });
  // A full text must refuse both another pair and another row end, and the size checked last shows
  // that neither refused call added anything.
  EXPECT_THROW(text.AppendPair(0, 0), std::logic_error);
  EXPECT_THROW(text.EndRow(), std::logic_error);
  EXPECT_EQ(text.View().size(), PanelTextSize);
}

}  // namespace

namespace {

std::string SomeText() {
  PanelText text;
  EncodePanel(text, [](int x, int y) {
    return static_cast<std::uint32_t>((x * 2654435761u) ^ (y * 40503u) ^ (x * y));
  });
  return std::string(text.View());
}

TEST(PanelTextDecoding, RoundTripsThroughTheLevels) {
  const std::string text = SomeText();
  const std::vector<std::uint32_t> colours = DecodePanelText(text);
  ASSERT_EQ(colours.size(), std::size_t{PanelWidth} * PanelHeight);
  // A decoded channel is its level times 17, which repeats the digit: level 12 becomes 0xCC, whose
  // upper four bits are 12 again. Encoding the decoded colours therefore gives back the same text.
  for (std::uint32_t c : colours)
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ((c >> (8 * ch)) & 0xFF, ChannelLevel(c, ch) * 17u);
  PanelText again;
  EncodePanel(again, [&](int x, int y) { return colours[y * PanelWidth + x]; });
  EXPECT_EQ(again.View(), text);
}

TEST(PanelTextDecoding, EveryDeviationNamesItsPlace) {
  const std::string good = SomeText();
  struct Case {
    // Offsets count from 0 while the messages count lines and columns from 1: 737 + 2 is the third
    // character of the second line.
    std::size_t at;  // index of the changed byte; npos: see text
    std::string replacement;
    std::string message;
  } cases[] = {
      {0, "1", "line 1, column 1: expected '0', found '1'"},
      {1, "X", "line 1, column 2: expected 'x', found 'X'"},
      {737 + 2, "g", "line 2, column 3: expected a digit 0-9 or A-F, found 'g'"},
      {3, "a", "line 1, column 4: expected a digit 0-9 or A-F, found 'a'"},
      {4, ";", "line 1, column 5: expected ',', found ';'"},
      {735, "\n", "line 1, column 736: expected a carriage return, found a line feed"},
      {736, " ", "line 1, column 737: expected a line feed, found ' '"},
      {5, std::string(1, '\0'), "line 1, column 6: expected '0', found byte 0x00"},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    // As many bytes go as come in, so the rest of the text keeps its place and only the one
    // deviation can be reported.
    bad.replace(c.at, c.replacement.size(), c.replacement);
    SCOPED_TRACE(c.message);
    if (const auto e = RefusalOf<PanelTextError>([&] { DecodePanelText(bad); })) {
      EXPECT_EQ(std::string(e->what()), c.message);
    }
  }
  const struct {
    std::string text, message;
  } whole[] = {
      {"", "line 1, column 1: the text ends early"},
      {good.substr(0, 1000), "line 2, column 264: the text ends early"},
      {good + "\r\n", "line 68, column 1: text after the last line"},
      {good.substr(0, good.size() - 2) + "\n", "line 67, column 736: expected a carriage return, found a line feed"},
  };
  for (const auto& c : whole) {
    SCOPED_TRACE(c.message);
    if (const auto e = RefusalOf<PanelTextError>([&] { DecodePanelText(c.text); })) {
      EXPECT_EQ(std::string(e->what()), c.message);
    }
  }
}

}  // namespace
