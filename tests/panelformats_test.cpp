// The text, binary and C forms of panel data: the same bytes in each, names
// that compile, comments that cannot break out, and readers that take back
// exactly what the writers write, naming the place of anything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/PanelCompress.h"
#include "panel/PanelFormats.h"
#include "panel/PanelOutputOptions.h"
#include "support/Cases.h"

namespace {

// A repeatable picture of scattered colours, different for each seed, so that frames swapped or
// repeated by a writer or reader show up. Bits 24-31 are filled as well, and must not reach the
// packed bytes.
std::vector<std::uint32_t> Picture(std::uint32_t seed) {
  std::vector<std::uint32_t> colours(std::size_t{PanelWidth} * PanelHeight);
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] =
        static_cast<std::uint32_t>((i + seed) * 2654435761u) ^ seed * 40503u;
  return colours;
}

// 98 x 67 pixels at three half-bytes each pack into 9849 bytes.
PanelBytes Frame(std::uint32_t seed) {
  return PackPanelBytes(Picture(seed));
}

// Changes the first occurrence only, so FROM has to be long enough to single out the place meant.
// When FROM is absent the test is marked as failed and the text returned unchanged, so that a case
// cannot pass without its change.
std::string Replaced(std::string s, const std::string& from,
                     const std::string& to) {
  const std::size_t at = s.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no " << from;
  return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

const PanelCInfo kStill{"logo", "logo.png", "--format c", false};
const PanelCInfo kAnim{"anim", "anim.gif", "--format c --frames", true};
// The same animation as kAnim, but with its frames in one two-dimensional array. The tests use the
// pair to compare the two layouts.
const PanelCInfo kGrid{"anim", "anim.gif",
                       "--format c --frames --frames-layout grid", true,
                       PanelFramesLayout::Grid};

std::string StillSource() { return PanelCSourceOf(kStill, {Frame(1)}); }
// The two delays are spelt out because the refusal cases look for "100," and "655350," in this
// source to spoil them.
std::string AnimSource() {
  return PanelCSourceOf(kGrid, {Frame(1), Frame(2)}, {100, 655350});
}

// ---- Bytes, text and colours ----

TEST(PanelBytes, AreTheBytesTheTextSpells) {
  PanelText text;
  EncodePanel(text,
              [](int x, int) { return x % 2 == 0 ? 0x123456u : 0x0080FFu; });
  const PanelBytes bytes = PanelBytesOf(text);
  // The README's worked pair, 0xAC,0xE0,0x7F, in every pair of every row.
  for (std::size_t i = 0; i < PanelBytesSize; i += 3) {
    // Worked out: the even pixel 0x123456 has levels 5, 3, 1 for red, green, blue, giving A, C, E;
    // the odd pixel 0x0080FF has 15, 8, 0, giving 0, 7, F. Two digits to a byte, that is AC, E0,
    // 7F.
    ASSERT_EQ(bytes[i], 0xAC) << i;
    ASSERT_EQ(bytes[i + 1], 0xE0) << i;
    ASSERT_EQ(bytes[i + 2], 0x7F) << i;
  }
  // The binary form is the bytes alone, with no header or length in front, which is why a reader
  // can tell it only by its size and by what the other forms look like.
  EXPECT_EQ(
      PanelBinaryOf(bytes),
      std::string_view(reinterpret_cast<const char*>(bytes.data()), 9849));
}

TEST(PanelBytes, TextBytesAndColoursConvertEveryWay) {
  const std::vector<std::uint32_t> picture = Picture(7);
  PanelText text;
  EncodePanel(text, [&](int x, int y) {
    return picture[std::size_t(y) * PanelWidth + x];
  });
  const PanelBytes bytes = PanelBytesOf(text);
  // Packing colours directly and going through the text must agree, since callers may take either
  // way to the same panel.
  EXPECT_EQ(PackPanelBytes(picture), bytes);
  EXPECT_EQ(PanelTextOf(bytes), text.View());
  EXPECT_EQ(PanelColoursOf(bytes), DecodePanelText(text.View()));
  // Unpacked colours are not the original ones, as each channel has kept only its level, but
  // packing them again must lose nothing more.
  EXPECT_EQ(PackPanelBytes(PanelColoursOf(bytes)), bytes);
  EXPECT_EQ(DecodePanelTextBytes(text.View()), bytes);
}

TEST(PanelBytes, RefuseWhatIsNotOnePicture) {
  PanelText text;
  // One pair out of a whole picture: taking bytes from an unfinished text is a wrong order of
  // calls and gives logic_error, while a list of colours of the wrong length is a wrong argument
  // and gives invalid_argument.
  text.AppendPair(0, 0);
  EXPECT_THROW(PanelBytesOf(text), std::logic_error);
  EXPECT_THROW(PackPanelBytes(std::vector<std::uint32_t>(10)),
               std::invalid_argument);
}

TEST(PanelFormat, NamesAndExtensions) {
  const struct {
    PanelFormat format;
    const char *name, *extension;
  } cases[] = {{PanelFormat::Text, "text", ".txt"},
               {PanelFormat::C, "c", ".c"},
               {PanelFormat::Binary, "binary", ".bin"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PanelFormatNamed(c.name), c.format);
    EXPECT_EQ(PanelFormatName(c.format), c.name);
    EXPECT_EQ(PanelFormatExtension(c.format), c.extension);
  }
  // Names match exactly: neither another case, nor the extension without its dot, nor a trailing
  // space is taken for a format.
  for (const char* bad : {"", "C", "bin", "txt", "text "})
    EXPECT_FALSE(PanelFormatNamed(bad)) << bad;
}

// ---- Round trips ----

TEST(PanelRoundTrip, EveryFormatGivesItsBytesBack) {
  const struct {
    const char* what;
    PanelFormat format;
    std::size_t frames;
    bool animated;
  } cases[] = {
      {"text", PanelFormat::Text, 1, false},
      {"binary", PanelFormat::Binary, 1, false},
      {"C still", PanelFormat::C, 1, false},
      {"C animation of one frame", PanelFormat::C, 1, true},
      {"C animation of three", PanelFormat::C, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PanelBytes> frames;
    std::vector<std::uint32_t> delays;
    for (std::size_t f = 0; f < c.frames; ++f) {
      frames.push_back(Frame(static_cast<std::uint32_t>(f + 11)));
      // The delays cover both ends of the 32-bit range, 0 and 4294967295, with a value too large
      // for 16 bits between them.
      delays.push_back(f == 0 ? 0 : f == 1 ? 655350 : UINT32_MAX);
    }
    // The file name holds a comment end, a trigraph, a line feed and a backslash, and the options
    // hold a comment start, so the round trip also proves that escaping loses nothing.
    const PanelCInfo info{"Odd_name2", "odd */ name ?\?/\n\\.gif",
                          "--format c --name Odd_name2 /* ??? */", c.animated};
    std::string data;
    if (c.format == PanelFormat::Text) data = PanelTextOf(frames[0]);
    if (c.format == PanelFormat::Binary) data = PanelBinaryOf(frames[0]);
    if (c.format == PanelFormat::C) data = PanelCSourceOf(info, frames, delays);

    const DecodedPanel back = DecodePanelData(data);
    EXPECT_EQ(back.format, c.format);
    EXPECT_EQ(back.frames, frames);
    // Text and binary carry neither names nor delays, so the checks below apply to C alone.
    if (c.format != PanelFormat::C) continue;
    EXPECT_EQ(back.c.name, info.name);
    EXPECT_EQ(back.c.source, info.source);
    EXPECT_EQ(back.c.options, info.options);
    EXPECT_EQ(back.c.animated, c.animated);
    // A still is given a delay here too; the writer leaves it out, so none comes back.
    EXPECT_EQ(back.delays_ms,
              c.animated ? delays : std::vector<std::uint32_t>{});
    // Writing what was read must give the same characters, not merely the same frames. Comments,
    // layout and number spelling are covered by this one comparison.
    EXPECT_EQ(PanelCSourceOf(back.c, back.frames, back.delays_ms), data);
  }
}

TEST(PanelRoundTrip, WriterPiecesMakeTheWholeSource) {
  // Pieces are taken in the order head, frames, tail, as a caller does who writes frames one at a
  // time without holding them all. Both layouts are tried because they put different text between
  // frames.
  for (const PanelCInfo& info : {kAnim, kGrid}) {
  PanelCWriter writer(info, 2);
  std::string pieces = writer.Head();
  pieces += writer.Frame(Frame(1), 100);
  pieces += writer.Frame(Frame(2), 655350);
  pieces += writer.Tail();
  EXPECT_EQ(pieces, PanelCSourceOf(info, {Frame(1), Frame(2)}, {100, 655350}));
  }
}

TEST(PanelRoundTrip, BinaryThatStartsLikeTextOrCIsStillBinary) {
  // Neither the first two bytes nor the size may decide alone. Picture data can begin with any
  // bytes, so these must be read as binary, while a text or C source cut to 9849 bytes is still
  // refused as what it is, in TextAndBinaryNameTheirPlace.
  for (const char* start : {"0x", "/*", "#i"}) {
    PanelBytes bytes = Frame(3);
    bytes[0] = static_cast<std::uint8_t>(start[0]);
    bytes[1] = static_cast<std::uint8_t>(start[1]);
    const DecodedPanel back = DecodePanelData(PanelBinaryOf(bytes));
    EXPECT_EQ(back.format, PanelFormat::Binary) << start;
    EXPECT_EQ(back.frames.at(0), bytes) << start;
  }
}

// ---- The C layout ----

TEST(PanelCLayout, StillSourceAndHeader) {
  const std::string source = StillSource();
  const std::string head =
      "/* Panel data of logo.png\n"
      "   panelconv --format c */\n"
      "#include <stdint.h>\n"
      "#ifndef PANELCONV_DATA_SPACE\n"
      "#define PANELCONV_DATA_SPACE\n"
      "#define logo_DEFAULT_SPACE\n"
      "#endif\n"
      "#ifndef PANELCONV_DATA_ATTRIBUTE\n"
      "#define PANELCONV_DATA_ATTRIBUTE\n"
      "#endif\n"
      "#ifndef logo_ATTRIBUTE\n"
      "#define logo_ATTRIBUTE\n"
      "#endif\n"
      "#define logo_WIDTH 98\n"
      "#define logo_HEIGHT 67\n"
      "#define logo_FRAMES 1\n"
      "#define logo_BYTES 9849\n"
      "\n"
      "#ifdef __cplusplus\n"
      "extern \"C\" {\n"
      "#endif\n"
      "\n"
      "extern PANELCONV_DATA_ATTRIBUTE logo_ATTRIBUTE const uint8_t "
      "PANELCONV_DATA_SPACE logo[9849];\n"
      "extern const uint16_t logo_width, logo_height;\n"
      "\n"
      "PANELCONV_DATA_ATTRIBUTE logo_ATTRIBUTE const uint8_t "
      "PANELCONV_DATA_SPACE logo[9849] = {\n";
  // logo_DEFAULT_SPACE records that this source itself gave PANELCONV_DATA_SPACE its empty
  // default. Only then is the macro removed at the end, so a definition made by the build stays in
  // force for whatever is included next.
  const std::string tail =
      "};\n"
      "const uint16_t logo_width = 98, logo_height = 67;\n"
      "\n"
      "#ifdef __cplusplus\n"
      "}\n"
      "#endif\n"
      "#ifdef logo_DEFAULT_SPACE\n"
      "#undef PANELCONV_DATA_SPACE\n"
      "#undef logo_DEFAULT_SPACE\n"
      "#endif\n";
  // This has to stop the test on failure: a source that begins with the head is longer than the
  // tail, so the subtraction of sizes below cannot wrap round.
  ASSERT_EQ(source.substr(0, head.size()), head);
  ASSERT_EQ(source.substr(source.size() - tail.size()), tail);
  // The rows are the text's lines with LF for CR LF.
  std::string rows = PanelTextOf(Frame(1));
  // Erasing shortens the string and the search starts again from the front, so the loop ends once
  // no carriage return is left.
  for (std::size_t at; (at = rows.find('\r')) != std::string::npos;)
    rows.erase(at, 1);
  EXPECT_EQ(
      source.substr(head.size(), source.size() - head.size() - tail.size()),
      rows);

  // The header repeats the macros and declarations but defines no data, and adds an include guard
  // built from the name. It restores PANELCONV_DATA_SPACE just as the source does, since both may
  // be included in one build.
  EXPECT_EQ(PanelCHeaderOf(kStill, 1),
            "/* Panel data of logo.png\n"
            "   panelconv --format c */\n"
            "#ifndef PANELCONV_logo_H\n"
            "#define PANELCONV_logo_H\n"
            "\n"
            "#include <stdint.h>\n"
            "#ifndef PANELCONV_DATA_SPACE\n"
            "#define PANELCONV_DATA_SPACE\n"
            "#define logo_DEFAULT_SPACE\n"
            "#endif\n"
            "#ifndef PANELCONV_DATA_ATTRIBUTE\n"
            "#define PANELCONV_DATA_ATTRIBUTE\n"
            "#endif\n"
            "#ifndef logo_ATTRIBUTE\n"
            "#define logo_ATTRIBUTE\n"
            "#endif\n"
            "#define logo_WIDTH 98\n"
            "#define logo_HEIGHT 67\n"
            "#define logo_FRAMES 1\n"
            "#define logo_BYTES 9849\n"
            "\n"
            "#ifdef __cplusplus\n"
            "extern \"C\" {\n"
            "#endif\n"
            "\n"
            "extern PANELCONV_DATA_ATTRIBUTE logo_ATTRIBUTE const uint8_t "
            "PANELCONV_DATA_SPACE logo[9849];\n"
            "extern const uint16_t logo_width, logo_height;\n"
            "\n"
            "#ifdef __cplusplus\n"
            "}\n"
            "#endif\n"
            "#ifdef logo_DEFAULT_SPACE\n"
            "#undef PANELCONV_DATA_SPACE\n"
            "#undef logo_DEFAULT_SPACE\n"
            "#endif\n"
            "\n"
            "#endif /* PANELCONV_logo_H */\n");
}

TEST(PanelCLayout, AnimationSourceAndHeader) {
  const std::string source = AnimSource();
  // The first 735 characters are the literals of row one without its CR LF; the C form ends the
  // row with a line feed alone.
  const std::string row1 = PanelTextOf(Frame(1)).substr(0, 735) + "\n";
  const std::string head =
      "extern PANELCONV_DATA_ATTRIBUTE anim_ATTRIBUTE const uint8_t "
      "PANELCONV_DATA_SPACE anim[2][9849];\n"
      "extern const uint32_t anim_delay_ms[2];\n"
      "extern const uint16_t anim_frames, anim_width, anim_height;\n"
      "\n"
      "PANELCONV_DATA_ATTRIBUTE anim_ATTRIBUTE const uint8_t "
      "PANELCONV_DATA_SPACE anim[2][9849] = {\n"
      "{\n" +
      row1;
  EXPECT_NE(source.find(head), std::string::npos);
  const std::string between =
      ",\n},\n{\n";  // the end of frame 1, the start of frame 2
  // HEAD ends after row one, so 66 rows of 736 characters remain in frame 1. The two subtracted
  // are the last row's comma and line feed, with which BETWEEN begins. As find gives the first
  // match, this also shows that no frame ends earlier.
  EXPECT_EQ(source.find(between),
            source.find(head) + head.size() + 66 * 736 - 2);
  const std::string tail =
      ",\n"
      "},\n"
      "};\n"
      "const uint32_t anim_delay_ms[2] = {\n"
      "100,\n"
      "655350,\n"
      "};\n"
      "const uint16_t anim_frames = 2, anim_width = 98, anim_height = 67;\n"
      "\n"
      "#ifdef __cplusplus\n"
      "}\n"
      "#endif\n"
      "#ifdef anim_DEFAULT_SPACE\n"
      "#undef PANELCONV_DATA_SPACE\n"
      "#undef anim_DEFAULT_SPACE\n"
      "#endif\n";
  EXPECT_EQ(source.substr(source.size() - tail.size()), tail);
  // The search text runs from the declarations straight to the closing of the extern "C" block, so
  // it would not be found if the header had a definition between them.
  EXPECT_NE(
      PanelCHeaderOf(kGrid, 2).find(head.substr(0, head.find("\n\n") + 1) +
                                    "\n#ifdef __cplusplus\n}\n"),
      std::string::npos);
}

// Every form the placement options make reads back as itself, and says
// what it is where a build sees it.
TEST(PanelCLayout, PlacementFormsRoundTripAndSayWhatTheyAre) {
  // Takes the info by value, so each case gets its own copy and the shared constants stay as they
  // are.
  const auto with = [](PanelCInfo info, bool progmem, unsigned align,
                       bool is_static) {
    info.progmem = progmem;
    info.align = align;
    info.is_static = is_static;
    return info;
  };
  // Leaves the compressed sizes empty: PanelCSourceOf works them out from the frames, and the
  // reader fills them in for the checks below.
  const auto packed = [](PanelCInfo info) {
    info.compressed = true;
    return info;
  };
  const struct {
    PanelCInfo info;
    std::size_t frames;
    // Pieces that tell this form from the others. Each is looked for on its own, in no order; the
    // round trip below answers for everything around them.
    std::vector<std::string> holds;  // in the source
  } cases[] = {
      {with(kStill, true, 0, false), 1,
       {"#if defined(__AVR__)\n#include <avr/pgmspace.h>\n",
        "#define logo_ATTRIBUTE PROGMEM\n#else\n"}},
      {with(kStill, false, 4, false), 1,
       {"#define logo_ATTRIBUTE __attribute__((aligned(4)))\n",
        "#define logo_ATTRIBUTE __declspec(align(4))\n"}},
      {with(kStill, true, 64, false), 1,
       {"#define logo_ATTRIBUTE PROGMEM __attribute__((aligned(64)))\n"}},
      {with(kStill, false, 0, true), 1,
       {"\nstatic PANELCONV_DATA_ATTRIBUTE logo_ATTRIBUTE const uint8_t "
        "PANELCONV_DATA_SPACE logo[9849] = {\n"}},
      {with(kAnim, false, 0, true), 3,
       {"\nstatic PANELCONV_DATA_ATTRIBUTE anim_ATTRIBUTE const uint8_t "
        "PANELCONV_DATA_SPACE anim_002[9849] = {\n",
        "\nstatic const uint32_t anim_delay_ms[3] = {\n"}},
      {with(kGrid, true, 2, false), 3, {"PANELCONV_DATA_SPACE anim[3][9849] = {\n{\n"}},
      // Past 64 KiB of frames, AVR reads them through __memx pointers.
      {with(kAnim, true, 0, false), 7,
       {"#elif defined(__AVR__)\n#define PANELCONV_DATA_SPACE __memx\n",
        "PANELCONV_DATA_SPACE *const PANELCONV_DATA_SPACE anim[7] = {\n"
        "anim_000,\nanim_001,\nanim_002,\nanim_003,\nanim_004,\nanim_005,\n"
        "anim_006,\n};\n",
        "#define anim_FRAMES 7\n#define anim_BYTES 9849\n",
        "7UL * 9849UL <= PANELCONV_DATA_REACH) ? 1 : -1];\n"}},
      // Compressed: an array a frame of its own size, its macro the bound.
      {packed(kStill), 1,
       {"#define logo_FRAMES 1\n#define logo_BYTES 9850\n",
        "PANELCONV_DATA_SPACE logo[logo_BYTES];\n",
        "PANELCONV_DATA_SPACE logo[logo_BYTES] = {\n0x00,"}},
      {packed(with(kAnim, true, 4, false)), 3,
       {"#define anim_ATTRIBUTE PROGMEM __attribute__((aligned(4)))\n",
        "#define anim_BYTES 29550\n#define anim_000_BYTES 9850\n#define anim_001_BYTES 9850\n"
        "#define anim_002_BYTES 9850\n",
        "anim_ATTRIBUTE const uint8_t PANELCONV_DATA_SPACE anim_002[anim_002_BYTES] = {\n",
        "const uint16_t anim_frame_bytes[3] = {\nanim_000_BYTES,\nanim_001_BYTES,\n"
        "anim_002_BYTES,\n};\n",
        "29550UL <= PANELCONV_DATA_REACH) ? 1 : -1];\n"}},
      {packed(with(kAnim, false, 0, true)), 2,
       {"\nstatic const uint16_t anim_frame_bytes[2] = {\n"}},
      // Past 64 KiB only by the compressed sizes.
      {packed(with(kAnim, true, 0, false)), 7,
       {"#define PANELCONV_DATA_SPACE __memx\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info.name + " " + std::to_string(c.frames));
    std::vector<PanelBytes> frames;
    std::vector<std::uint32_t> delays;
    for (std::size_t i = 0; i < c.frames; ++i) {
      // Scattered bytes like these do not shrink, so a compressed frame is one method byte and
      // 9849 raw bytes. That is where 9850 comes from, and 29550 for three frames.
      frames.push_back(Frame(static_cast<std::uint32_t>(i)));
      delays.push_back(static_cast<std::uint32_t>(10 * i));
    }
    const std::string source = PanelCSourceOf(c.info, frames, delays);
    for (const std::string& piece : c.holds)
      EXPECT_NE(source.find(piece), std::string::npos) << piece;
    const DecodedPanel back = DecodePanelC(source);
    // Compressed, the sizes read back decide it.
    EXPECT_EQ(source.find("__memx") != std::string::npos,
              PanelCFar(back.c, c.frames));
    // Both spellings of a declaration are looked for, as the data begins with a macro and the
    // sizes with const. The extern "C" line matches neither and may stand in a static source.
    EXPECT_EQ(source.find("extern const") == std::string::npos &&
                  source.find("extern PANELCONV") == std::string::npos,
              c.info.is_static);
    EXPECT_EQ(back.c.progmem, c.info.progmem);
    EXPECT_EQ(back.c.align, c.info.align);
    EXPECT_EQ(back.c.is_static, c.info.is_static);
    EXPECT_EQ(back.c.layout, c.info.layout);
    EXPECT_EQ(back.c.compressed, c.info.compressed);
    EXPECT_EQ(back.compressed, c.info.compressed);
    EXPECT_EQ(back.frames, frames);
    // Read options must be enough to write the source again, so an option that the reader accepted
    // but did not report would show here.
    EXPECT_EQ(PanelCSourceOf(back.c, back.frames, back.delays_ms), source);
    // Static data belongs to the one source that includes it, so there is nothing a header could
    // declare for others.
    if (c.info.is_static) {
      EXPECT_THROW(PanelCHeaderOf(c.info, c.frames), std::invalid_argument);
    } else {
      // The header carries the same macros as the source.
      // Compressed, the sizes are what was read back.
      const std::string header = PanelCHeaderOf(back.c, c.frames);
      // Everything from the first include to the C linkage block is cut out and must stand in the
      // header unchanged. If the two differed, a file that includes the header could see another
      // size or attribute than the one the data was defined with.
      const std::string macros = source.substr(
          source.find("#include"), source.find("\n#ifdef __cplusplus") -
                                       source.find("#include"));
      EXPECT_NE(header.find(macros), std::string::npos);
    }
  }
  // Six frames reach with 16-bit pointers; arrays, not the grid, go far.
  EXPECT_FALSE(PanelCFar(with(kAnim, true, 0, false), 6));
  // Eight frames are 78,792 bytes, past what 16 bits can address, yet a grid and data outside
  // program memory both stay with ordinary pointers.
  EXPECT_FALSE(PanelCFar(with(kGrid, true, 0, false), 8));
  EXPECT_FALSE(PanelCFar(with(kAnim, false, 0, false), 8));
  // An alignment must be a power of two, which rules out 3 and 6, and must not be too large: 64 is
  // written above, 128 is refused.
  for (unsigned bad : {3u, 128u, 6u})
    EXPECT_THROW(PanelCWriter(with(kStill, false, bad, false), 1),
                 std::invalid_argument)
        << bad;
}

// Compressed C: flat frames shrink and read back as themselves; data that
// does not decode, or decodes but is not how panelconv compresses those
// bytes (which could not be written again as it is), is refused where it
// starts; the grid layout cannot hold frames of their own sizes.
TEST(PanelCLayout, CompressedSourcesRoundTripAndRefuseWhatTheWriterWouldNot) {
  // Flat repeats the three bytes of a pure red pair over the whole panel. Striped fills each row
  // with one byte, from 0x00 to 0x66 and then from 0x00 again at row 7, so the two compress in
  // different ways and cannot be taken for each other.
  PanelBytes flat{}, striped{};
  for (std::size_t i = 0; i < PanelBytesSize; ++i) {
    flat[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0x0F : i % 3 == 1 ? 0xF0 : 0xFF);
    striped[i] = static_cast<std::uint8_t>((i / PanelRowBytes) % 7 * 0x11);
  }
  PanelCInfo info = kAnim;
  info.compressed = true;
  const std::string source = PanelCSourceOf(info, {flat, striped, flat}, {1, 2, 3});
  const DecodedPanel back = DecodePanelData(source);
  ASSERT_EQ(back.frames.size(), 3u);
  EXPECT_EQ(back.frames[1], striped);
  EXPECT_EQ(back.delays_ms, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(PanelCSourceOf(back.c, back.frames, back.delays_ms), source);
  EXPECT_EQ(back.c.compressed_sizes[0], PanelRleOf(flat).size());
  // At most 1231 bytes of the 9849 may be left, so keeping the frame raw behind its method byte
  // would fail here.
  EXPECT_LT(back.c.compressed_sizes[0] * 8, PanelBytesSize);

  // A frame's method byte changed: refused at that frame's data.
  const std::string start = "anim_001[anim_001_BYTES] = {\n";
  const std::size_t at = source.find(start) + start.size();
  std::string bad = source;
  // Five characters replace the five of the first literal, so the rest of the source keeps its
  // place and the offset reported can be compared with this one.
  bad.replace(at, 5, "0x07,");
  try {
    DecodePanelC(bad);
    ADD_FAILURE() << "a bad method accepted";
  } catch (const PanelDataError& e) {
    EXPECT_NE(std::string(e.what()).find("the compressed data of frame 1"), std::string::npos)
        << e.what();
    EXPECT_GE(e.offset, at);
  }
  // The flat frame kept raw behind method 0: it decodes, but is not what
  // the writer makes of it.
  PanelCInfo raw_kept = kStill;
  // The sizes are set by hand because the head states them before a frame is handed over. Here
  // that is 9849 bytes and the method byte.
  raw_kept.compressed = true;
  raw_kept.compressed_sizes = {PanelBytesSize + 1};
  PanelCWriter writer(raw_kept, 1);
  std::vector<std::uint8_t> raw{0};
  raw.insert(raw.end(), flat.begin(), flat.end());
  std::string kept = writer.Head();
  // PackedFrame takes data that is compressed already, which lets the test build a source with the
  // right sizes that PanelCSourceOf would not produce.
  kept += writer.PackedFrame(raw);
  kept += writer.Tail();
  try {
    DecodePanelC(kept);
    ADD_FAILURE() << "a frame not compressed as panelconv does accepted";
  } catch (const PanelDataError& e) {
    EXPECT_NE(std::string(e.what()).find("compresses those bytes otherwise"), std::string::npos)
        << e.what();
  }
  PanelCInfo grid = kGrid;
  grid.compressed = true;
  EXPECT_THROW(PanelCSourceOf(grid, {flat, flat}, {1, 2}), std::invalid_argument);
  // The info promises 9850 bytes and this frame has fewer than 1232, so it must be refused: the
  // size macro in the head would no longer match the data.
  EXPECT_THROW(PanelCWriter(raw_kept, 1).PackedFrame(PanelRleOf(flat)), std::logic_error);
}

TEST(PanelCLayout, WriterRefusesWhatCannotCompileOrRoundTrip) {
  const PanelCInfo bad_name{"int", "x.png", "", false};
  EXPECT_THROW(PanelCWriter(bad_name, 1), std::invalid_argument);
  EXPECT_THROW(PanelCHeaderOf(bad_name, 1), std::invalid_argument);
  // A still holds exactly one frame, so both two and none are refused when the writer is made,
  // before any text is given out.
  EXPECT_THROW(PanelCWriter(kStill, 2), std::invalid_argument);
  EXPECT_THROW(PanelCWriter(kStill, 0), std::invalid_argument);
  EXPECT_THROW(PanelCWriter(kAnim, 0), std::invalid_argument);
  EXPECT_THROW(PanelCWriter(kAnim, PanelMaxFrames + 1), std::invalid_argument);
  EXPECT_NO_THROW(PanelCWriter(kAnim, PanelMaxFrames));
  PanelCInfo long_comment = kStill;
  // The letter x needs no escape, so the comment is one character past the limit whether it is
  // counted before or after escaping.
  long_comment.options.assign(PanelMaxCommentSize + 1, 'x');
  EXPECT_THROW(PanelCWriter(long_comment, 1), std::invalid_argument);
  // Every frame of an animation needs its delay; two frames with one delay must not be filled up
  // silently.
  EXPECT_THROW(PanelCSourceOf(kAnim, {Frame(1), Frame(2)}, {100}),
               std::invalid_argument);

  // The writer counts its frames: the tail is refused until all have been written, and a frame
  // beyond the promised number is refused too. A refused call leaves the writer usable, as the
  // frame and the tail that follow show.
  PanelCWriter writer(kStill, 1);
  EXPECT_THROW(writer.Tail(), std::logic_error);
  writer.Frame(Frame(1));
  EXPECT_THROW(writer.Frame(Frame(1)), std::logic_error);
  EXPECT_NO_THROW(writer.Tail());
}

// ---- Names ----

TEST(PanelNames, DerivedFromTheFileName) {
  // The directory and the last extension go, each run of unusable characters becomes one '_', and
  // '_' at either end is dropped. "My Logo (2)" so becomes My_Logo_2. A result that is a digit
  // first or reserved gets img_ in front, and an empty one becomes panel.
  const struct {
    std::string path, name;
  } cases[] = {
      {"logo.png", "logo"},
      {"art/sub/My Logo (2).bmp", "My_Logo_2"},
      {"archive.tar.gz", "archive_tar"},
      {"no_extension", "no_extension"},
      {"dir.d/file", "file"},
      {"a__b.png", "a_b"},
      {"logo_.png", "logo"},
      {"-x-.png", "x"},
      {"_Reserved.png", "Reserved"},
      {"__init.png", "init"},
      {".png",
       "png"},  // a leading dot starts a hidden file's name, not an extension
      {"caf\xC3\xA9.png", "caf"},
      {"na\xC3\xAFve.png", "na_ve"},
      {"\xFF\xFEx.png", "x"},
      {"new\nline.png", "new_line"},
      // Digits
      {"2024.png", "img_2024"},
      {"12 frames.gif", "img_12_frames"},
      {"_2x.png", "img_2x"},
      // Keywords of C, C++ and their newer editions, alternative tokens
      {"int.png", "img_int"},
      {"for.gif", "img_for"},
      {"class.png", "img_class"},
      {"restrict.png", "img_restrict"},
      {"char8_t.png", "img_char8_t"},
      {"co_await.png", "img_co_await"},
      {"typeof_unqual.png", "img_typeof_unqual"},
      {"bool.png", "img_bool"},
      {"xor.png", "img_xor"},
      // Reserved otherwise
      {"uint8_t.png", "img_uint8_t"},
      {"int_fast16_t.png", "img_int_fast16_t"},
      {"INT8_MAX.png", "img_INT8_MAX"},
      {"UINT64_C.png", "img_UINT64_C"},
      {"SIZE_MAX.png", "img_SIZE_MAX"},
      {"SIZE.png", "img_SIZE"},
      {"INT8.png", "img_INT8"},
      {"main.png", "img_main"},
      {"std.png", "img_std"},
      {"std2.png", "img_std2"},
      {"linux.png", "img_linux"},
      // Nothing left
      {"", "panel"},
      {"-", "panel"},
      {"dir/", "panel"},
      {"---.png", "panel"},
      {"\xE2\x98\x83.png", "panel"},
      // Long names are cut
      {std::string(300, 'a') + ".png", std::string(255, 'a')},
      {"9" + std::string(300, 'a'), "img_9" + std::string(250, 'a')},
      {std::string(254, 'a') + "-b", std::string(254, 'a')},
  };
  for (const auto& c : cases) {
    const std::string name = PanelNameFrom(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    // Whatever the file is called, the derived name must pass the check made on explicit names, or
    // a default run would fail because of its input's name. Cutting can break this: 254 letters,
    // '_' and b cut to 255 would end in '_', so that goes as well.
    EXPECT_EQ(PanelNameProblem(name), "") << c.path;
  }
}

TEST(PanelNames, ExplicitNamesAreCheckedNotMended) {
  // The sources append _width, _height and others to the name, so a single '_' at its end is
  // enough to make a double one.
  const std::string ends =
      "ends with '_', so that logo__width would hold \"__\", which C++ "
      "reserves";
  // A name the user typed is refused with its reason, where PanelNameFrom would have changed it:
  // int is img_int there and an error here. The accepted stdio, interval, INTERVAL and SIZES make
  // sure that only whole reserved names and patterns match, not everything that begins like one.
  const struct {
    std::string name, problem;
  } cases[] = {
      {"logo", ""},
      {"Logo_2", ""},
      {"stdio", ""},
      {"interval", ""},
      {"INTERVAL", ""},
      {std::string(255, 'a'), ""},
      {"", "is empty"},
      {std::string(256, 'a'), "is longer than 255 characters"},
      {"2logo", "starts with a digit"},
      {"_logo",
       "starts with '_', which C reserves at file scope and C++ in the global "
       "namespace"},
      {"_Logo",
       "starts with '_', which C reserves at file scope and C++ in the global "
       "namespace"},
      {"a__b", "holds \"__\", which C++ reserves"},
      {"logo_", ends},
      {"my-logo", "holds '-'; only letters, digits and '_' can make a name"},
      {"caf\xC3\xA9",
       "holds byte 0xC3; only letters, digits and '_' can make a name"},
      {"a b", "holds ' '; only letters, digits and '_' can make a name"},
      {"int", "is a C or C++ keyword"},
      {"while", "is a C or C++ keyword"},
      {"thread_local", "is a C or C++ keyword"},
      {"constinit", "is a C or C++ keyword"},
      {"not_eq", "is a C or C++ keyword"},
      {"nullptr", "is a C or C++ keyword"},
      {"uint8_t", "is reserved by <stdint.h>"},
      {"intmax_t", "is reserved by <stdint.h>"},
      {"INT_LEAST8_WIDTH", "is reserved by <stdint.h>"},
      {"UINTPTR_MAX", "is reserved by <stdint.h>"},
      {"WCHAR_MIN", "is reserved by <stdint.h>"},
      {"std", "is a namespace C++ reserves"},
      {"std17", "is a namespace C++ reserves"},
      {"posix", "is a namespace C++ reserves"},
      {"main", "is the program's main function"},
      {"SIZE",
       "would make SIZE_WIDTH or SIZE_ATTRIBUTE, macros <stdint.h> or "
       "panelconv define"},
      {"UINT_FAST8",
       "would make UINT_FAST8_WIDTH or UINT_FAST8_ATTRIBUTE, macros "
       "<stdint.h> or panelconv define"},
      {"PANELCONV_DATA",
       "would make PANELCONV_DATA_WIDTH or PANELCONV_DATA_ATTRIBUTE, macros "
       "<stdint.h> or panelconv define"},
      {"PANELCONV_DATA_SPACE", "is a macro the C sources define"},
      {"SIZES", ""},
      {"unix",
       "is a macro GCC and Clang predefine outside strict standard modes"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PanelNameProblem(c.name), c.problem) << c.name;
}

// ---- Comments ----

TEST(PanelComments, EscapeWhatCouldEndOrBreakThem) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"logo.png", "logo.png"},
      {"--format c --name x", "--format c --name x"},
      {"", ""},
      {"a*/b", "a*\\x2Fb"},
      {"*/", "*\\x2F"},
      {"*/*/", "*\\x2F*\\x2F"},
      {"/*", "/\\x2A"},
      {"/*/", "/\\x2A/"},  // the escape's last digit is no '*'
      {"**//", "**\\x2F/"},
      {"?\?/", "?\\x3F/"},  // "\?": the compiler would warn of a trigraph
      {"???", "?\\x3F?"},
      {"a\\", "a\\x5C"},
      {"\\x41", "\\x5Cx41"},
      {"one\ntwo", "one\\x0Atwo"},
      {"cr\r", "cr\\x0D"},
      {"tab\there", "tab\\x09here"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"\x7F", "\\x7F"},
      {"caf\xC3\xA9", "caf\\xC3\\xA9"},
      {"* / ? ?", "* / ? ?"},
  };
  for (const auto& c : cases) {
    const std::string escaped = EscapeForComment(c.text);
    EXPECT_EQ(escaped, c.escaped) << c.text;
    for (const char* hazard : {"*/", "/*", "??"})
      EXPECT_EQ(escaped.find(hazard), std::string::npos) << c.text;
    // Only printable ASCII may be left, so a line feed in a file name cannot break the comment's
    // line and the source does not depend on an encoding.
    for (char ch : escaped) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << c.text;
    // Each comes back out of a C source unchanged.
    PanelCInfo info = kStill;
    // Both fields get the text, since both stand in the comment and the options are directly
    // followed by its end.
    info.source = info.options = c.text;
    EXPECT_EQ(DecodePanelC(PanelCSourceOf(info, {Frame(1)})).c.source, c.text);
  }
}

// ---- Refusals ----

struct Refusal {
  const char* what;
  std::string data;
  // The complete message, place included, so a case fails too when the right fault is reported at
  // the wrong place.
  std::string message;
};

// Goes through DecodePanelData, so each case also checks that damaged data is still recognised as
// the form it was meant to be and gets that form's message.
void ExpectRefusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    if (const auto e = RefusalOf<PanelDataError>([&] { DecodePanelData(c.data); })) {
      EXPECT_EQ(std::string(e->what()), c.message);
    }
  }
}

TEST(PanelRefusals, CSourceDeviationsNameTheirLineAndColumn) {
  const std::string still = StillSource(), anim = AnimSource();
  std::string everywhere = still;
  for (std::size_t at; (at = everywhere.find("logo")) != std::string::npos;)
    everywhere.replace(at, 4, "int");
  // The step of two passes the inserted carriage return and the line feed after it; with a smaller
  // one the same line feed would be found for ever.
  std::string crlf = still;
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos;
       at += 2)
    crlf.insert(at, "\r");
  // The first two literals of the data, ten characters. Nothing before the data contains "0x", so
  // the search cannot stop earlier.
  const std::string row1 = still.substr(still.find("0x"), 10);
  ExpectRefusals({
      {"CR LF line ends", crlf,
       "line 1, column 26: expected \\x0D in place of a carriage return"},
      {"hand-written C", "#include <stdint.h>\n",
       "line 1, column 1: expected '/', found '#'"},
      {"another comment", Replaced(still, "Panel data of", "Panel data for"),
       "line 1, column 15: expected 'o', found 'f'"},
      {"'*/' in the comment", Replaced(still, "logo.png", "logo*/.png"),
       "line 1, column 23: expected \\x2F in place of '/'"},
      {"needless escape", Replaced(still, "logo.png", "logo\\x2Epng"),
       "line 1, column 22: \\x2E stands for '.', which is written as itself "
       "here"},
      {"lower-case escape", Replaced(still, "logo.png", "logo\\x0a.png"),
       "line 1, column 25: expected a digit 0-9 or A-F, found 'a'"},
      {"cut escape", Replaced(still, "logo.png", "logo.png\\x"),
       "line 1, column 26: expected \\x and two digits 0-9 or A-F"},
      {"comment's end", Replaced(still, "c */", "c **/"),
       "line 2, column 28: expected the comment's line to end with \" */\""},
      {"another header", Replaced(still, "<stdint.h>", "<stdio.h>"),
       "line 3, column 15: expected 'n', found 'o'"},
      {"no C linkage", Replaced(still, "extern \"C\" {\n", "\n"),
       "line 20, column 1: expected 'e', found a line feed"},
      {"keyword as name", everywhere,
       "line 6, column 9: the name is a C or C++ keyword"},
      {"other size", Replaced(still, "[9849];", "[9848];"),
       "line 23, column 91: expected '9', found '8'"},
      {"size with a leading zero", Replaced(still, "[9849];", "[09849];"),
       "line 23, column 88: expected '9', found '0'"},
      {"other size macro", Replaced(still, "_BYTES 9849", "_BYTES 9848"),
       "line 17, column 23: expected '9', found '8'"},
      {"still of two frames", Replaced(still, "_FRAMES 1", "_FRAMES 2"),
       "line 23, column 88: expected '2', found '9'"},
      {"initialised extern",
       Replaced(still, "\nPANELCONV_DATA_ATTRIBUTE logo_ATTRIBUTE",
                "\nextern PANELCONV_DATA_ATTRIBUTE logo_ATTRIBUTE"),
       "line 26, column 1: expected 'P', found 'e'"},
      {"name differs",
       Replaced(still, "SPACE logo[9849] = {", "SPACE logp[9849] = {"),
       "line 26, column 79: expected 'o', found 'p'"},
      {"lower-case digit", Replaced(still, row1, "0xfF" + row1.substr(4)),
       "line 27, column 3: expected a digit 0-9 or A-F, found 'f'"},
      {"space after a comma",
       Replaced(still, row1, row1.substr(0, 5) + " " + row1.substr(5)),
       "line 27, column 6: expected '0', found ' '"},
      {"semicolon for comma",
       Replaced(still, row1, row1.substr(0, 4) + ";" + row1.substr(5)),
       "line 27, column 5: expected ',', found ';'"},
      {"cut after the opening", still.substr(0, still.find("0x")),
       "line 27, column 1: the file ends early"},
      {"cut in a row", still.substr(0, still.find("0x") + 7),
       "line 27, column 8: the file ends early"},
      {"width changed", Replaced(still, "= 98", "= 99"),
       "line 95, column 30: expected '8', found '9'"},
      {"no newline at the end", still.substr(0, still.size() - 1),
       "line 103, column 7: the file ends early"},
      {"one more line", still + "\n",
       "line 104, column 1: text after the end of the source"},
      // Animations
      {"too many frames", Replaced(anim, "_FRAMES 2", "_FRAMES 1001"),
       "line 16, column 21: a frame count above 1000"},
      {"no frames", Replaced(anim, "_FRAMES 2", "_FRAMES 0"),
       "line 16, column 21: a frame count below 1"},
      {"frame count differs",
       Replaced(anim, "anim[2][9849] = {", "anim[3][9849] = {"),
       "line 27, column 81: expected '2', found '3'"},
      {"missing frame brace", Replaced(anim, "= {\n{\n", "= {\n"),
       "line 28, column 1: expected '{', found '0'"},
      {"delay with a leading zero", Replaced(anim, "\n100,\n", "\n0100,\n"),
       "line 168, column 1: a delay written with a leading zero"},
      {"delay too long", Replaced(anim, "655350,", "4294967296,"),
       "line 169, column 1: a delay above 4294967295"},
      {"negative delay", Replaced(anim, "655350,", "-1,"),
       "line 169, column 1: expected a digit 0-9, found '-'"},
      {"frames count differs",
       Replaced(anim, "anim_frames = 2", "anim_frames = 3"),
       "line 171, column 30: expected '2', found '3'"},
  });
}

TEST(PanelRefusals, TextAndBinaryNameTheirPlace) {
  const std::string text = PanelTextOf(Frame(5));
  ExpectRefusals({
      {"empty", "",
       "byte offset 0: not panel data: a text starts with \"0x\", a C source "
       "with \"/*\", and binary data is exactly 9849 bytes, where this is 0"},
      {"short binary", std::string(9848, '\xFF'),
       "byte offset 9848: not panel data: a text starts with \"0x\", a C "
       "source with \"/*\", and binary data is exactly 9849 bytes, where this "
       "is 9848"},
      {"long binary", std::string(9850, '\xFF'),
       "byte offset 9849: not panel data: a text starts with \"0x\", a C "
       "source with \"/*\", and binary data is exactly 9849 bytes, where this "
       "is 9850"},
      {"PNG", "\x89PNG\r\n\x1A\n",
       "byte offset 8: not panel data: a text starts with \"0x\", a C source "
       "with \"/*\", and binary data is exactly 9849 bytes, where this is 8"},
      {"text cut to the size of binary data", text.substr(0, 9849),
       "line 14, column 269: the text ends early"},
      {"C cut to the size of binary data", StillSource().substr(0, 9849),
       "line 39, column 363: the file ends early"},
      {"text with LF", Replaced(text, "\r\n", "\n"),
       "line 1, column 736: expected a carriage return, found a line feed"},
      {"text with more", text + "\r\n",
       "line 68, column 1: text after the last line"},
  });
  for (std::size_t size :
       {std::size_t{0}, std::size_t{9848}, std::size_t{9850}}) {
    SCOPED_TRACE(size);
    if (const auto e = RefusalOf<PanelDataError>(
            [&] { DecodePanelBinary(std::string(size, 'x')); })) {
      EXPECT_EQ(e->offset, std::min<std::size_t>(size, 9849));
      EXPECT_EQ(e->line, 0);
    }
  }
}

TEST(PanelRefusals, WhateverIsAcceptedIsWhatTheWriterWrites) {
  // Any change the reader lets through must be one the writer could have
  // made: a digit of a byte, a character of the comment.
  for (const std::string& good : {StillSource(), AnimSource()}) {
    // Sampling keeps the test quick. 211 has no factor in common with the 736 characters of a row,
    // so the places tried move through the columns instead of returning to the same few.
    for (std::size_t at = 0; at < good.size(); at += 211) {
      for (char c : {'0', 'a', ' ', '\n', '*', '\\'}) {
        std::string changed = good;
        changed[at] = c;
        try {
          const DecodedPanel back = DecodePanelC(changed);
          // Accepted changes must come out of the writer exactly as they went in. A refusal is as
          // good an outcome and is passed over, but only PanelDataError counts as one; another
          // exception fails the test.
          ASSERT_EQ(PanelCSourceOf(back.c, back.frames, back.delays_ms),
                    changed)
              << at;
        } catch (const PanelDataError&) {
        }
      }
    }
  }
}

TEST(PanelRefusals, PlacesAreOffsetsToo) {
  const std::string still = StillSource();
  const std::string bad = Replaced(still, "= 98", "= 99");
  const auto e = RefusalOf<PanelDataError>([&] { DecodePanelC(bad); });
  // The error is dereferenced below, so the test has to stop here if there is none.
  ASSERT_TRUE(e);
  EXPECT_EQ(bad[e->offset], '9');
  // The offset counts from 0 and points at the character that differs, the second 9: the first one
  // still matches the expected 98. The same place is column 30 counted from 1.
  EXPECT_EQ(bad.substr(e->offset - 3, 4), "= 99");
  EXPECT_EQ(e->line, 95);
  EXPECT_EQ(e->column, 30);
}

}  // namespace

// The lists the page offers are the ones the parsers take: each C layout
// names itself back, no layout of text and binary passes for a C one, each
// form's default comes first, and each compression's name gives it.
TEST(PanelOutputOptions, TablesHoldWhatTheParsersTake) {
  // Stops the test before row 0 is read from an empty table, and asks for the two layouts of C and
  // the two of the other formats.
  ASSERT_GE(PanelFramesLayoutTable.size(), 4u);
  EXPECT_EQ(PanelFramesLayoutTable[0].name, PanelFramesLayoutName(PanelFramesLayout::Arrays));
  for (const PanelFramesLayoutRow& row : PanelFramesLayoutTable) {
    const auto layout = PanelFramesLayoutNamed(row.name);
    // Rows for text and binary must be refused by the C parser, or their names could be taken
    // where they have no meaning.
    EXPECT_EQ(layout.has_value(), row.c) << row.name;
    if (layout) {
      EXPECT_EQ(PanelFramesLayoutName(*layout), row.name);
    }
  }
  EXPECT_EQ(PanelFramesLayoutAlternatives(PanelFormat::C), "arrays or grid");
  EXPECT_EQ(PanelFramesLayoutAlternatives(PanelFormat::Binary), "files or one");
  for (const PanelCompressionRow& row : PanelCompressionTable)
    EXPECT_EQ(PanelCompressionNamed(row.name), row.compression) << row.name;
  EXPECT_FALSE(PanelCompressionNamed("RLE"));
}

// Each format is spelt only the options that apply to it, in the C
// comment's order, and refused those panelconv refuses with it.
TEST(PanelOutputOptions, EachFormatGetsItsOwnWordsAndRefusals) {
  // Nearly every option is set at once, so each format has to pick out its own. Both layout fields
  // are filled to show that C reads c_layout while text and binary go by frames_one.
  PanelOutputOptions o;
  o.name = "logo";
  o.header = o.progmem = true;
  o.align = 8;
  o.compress = o.frames = o.frames_one = true;
  o.c_layout = PanelFramesLayout::Grid;
  // Words are compared as one line, so it does not matter here whether an option and its value are
  // one entry or two.
  const auto joined = [](const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
  };
  EXPECT_EQ(joined(PanelOutputWords(o, PanelFormat::C)),
            "--name logo --header --progmem --align 8 --compress rle --frames --frames-layout grid");
  EXPECT_EQ(joined(PanelOutputWords(o, PanelFormat::Binary)), "--compress rle --frames --frames-layout one");
  EXPECT_EQ(joined(PanelOutputWords(o, PanelFormat::Text)), "--frames --frames-layout one");
  // Several options do not fit text or binary here, and one problem is reported at a time. Which
  // one comes first is part of what is checked.
  EXPECT_EQ(PanelOutputProblem(o, PanelFormat::Text), "--compress applies to --format c and binary only");
  EXPECT_EQ(PanelOutputProblem(o, PanelFormat::Binary), "--name applies to --format c only");
  EXPECT_EQ(PanelOutputProblem(o, PanelFormat::C), "");
  // Set last because it conflicts with the header option that the accepted C case above needs.
  o.is_static = true;
  EXPECT_EQ(PanelOutputProblem(o, PanelFormat::C),
            "--static writes one file to be #included whole, which has no --header");
}
