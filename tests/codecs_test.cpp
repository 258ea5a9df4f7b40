// The JPEG, GIF and WebP readers: every variant decodes to the pixels
// Pillow decodes it to (data/codecs/reference, made by make_codecs.py),
// JPEG's EXIF orientations and shrinking as hinted, profiles kept, sizes
// told before decoding, and each kind of bad file refused with its cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "codecs/Exif.h"
#include "codecs/Formats.h"
#include "codecs/Gif.h"
#include "codecs/Jpeg.h"
#include "codecs/Png.h"
#include "codecs/Webp.h"
#include "support/Cases.h"
#include "support/Scratch.h"

namespace {

const std::string kDir = PANELCONV_TEST_DATA "/codecs/";

std::string Base(const std::string& file) { return file.substr(file.find('/') + 1); }

// Pillow's decoding of File (or of the picture named Reference), with
// alpha in bits 24-31.
TDecodedPicture Pillow(const std::string& name) {
  TInputFile in = TInputFile::Open(kDir + "reference/" + Base(name) + ".png");
  return ReadPng(in, {.KeepAlpha = true});
}

TDecodedPicture Read(const std::string& file, const TDecodeHints& hints = {}) {
  TInputFile in = TInputFile::Open(kDir + file);
  return ReadPicture(in, hints);
}

// Where Got differs from Want (alpha compared only when With alpha),
// or "" where it does not.
std::string Difference(const TDecodedPicture& got, const TDecodedPicture& want, bool alpha) {
  if (got.Width != want.Width || got.Height != want.Height)
    return std::to_string(got.Width) + " x " + std::to_string(got.Height) + " pixels, want " +
           std::to_string(want.Width) + " x " + std::to_string(want.Height);
  const TColor mask = alpha ? 0xFFFFFFFF : 0x00FFFFFF;
  for (std::size_t i = 0; i < got.Pixels.size(); ++i) {
    if (got.Pixels[i] == (want.Pixels[i] & mask)) continue;
    char text[120];
    std::snprintf(text, sizeof text, "pixel (%zu, %zu) is 0x%08X, want 0x%08X",
                  i % std::size_t(got.Width), i / std::size_t(got.Width), got.Pixels[i],
                  want.Pixels[i] & mask);
    return text;
  }
  return "";
}

// ---- Every variant decodes as Pillow decodes it, alpha kept or dropped.

struct Variant {
  const char* name;
  const char* file;
  bool has_alpha;  // when alpha is kept
};

const Variant kVariants[] = {
    {"JpegBaseline420", "jpeg/baseline-420.jpg", false},
    {"JpegBaseline422", "jpeg/baseline-422.jpg", false},
    {"JpegBaseline444", "jpeg/baseline-444.jpg", false},
    {"JpegProgressive", "jpeg/progressive.jpg", false},
    {"JpegOptimisedHuffman", "jpeg/optimised.jpg", false},
    {"JpegGrey", "jpeg/grey.jpg", false},
    {"JpegGreyProgressive", "jpeg/grey-progressive.jpg", false},
    {"JpegAdobeCmyk", "jpeg/cmyk.jpg", false},
    {"JpegAdobeYcck", "jpeg/ycck.jpg", false},
    // CMYK with black: without a profile made RGB as browsers make it;
    // with one converted through it as Pillow's ImageCms converts it,
    // stored inverted under Adobe's marker, as YCCK, and as amounts without
    // the marker.
    {"JpegCmykWithoutProfile", "jpeg/cmyk-inks.jpg", false},
    {"JpegCmykProfile", "jpeg/cmyk-profile.jpg", false},
    {"JpegYcckProfile", "jpeg/ycck-profile.jpg", false},
    {"JpegCmykWithoutAdobeMarkerProfile", "jpeg/cmyk-without-adobe-profile.jpg", false},
    {"JpegLargeCmykProfileExif6", "jpeg/large-cmyk-exif-6.jpg", false},
    {"JpegUntransformedRgb", "jpeg/rgb.jpg", false},
    {"JpegRestartMarkers", "jpeg/restart.jpg", false},
    {"JpegArithmetic", "jpeg/arithmetic.jpg", false},
    {"JpegArithmeticProgressive", "jpeg/arithmetic-progressive.jpg", false},
    {"JpegLarge", "jpeg/large-420.jpg", false},
    {"JpegLargeProgressive", "jpeg/large-progressive.jpg", false},
    // Turned as their EXIF orientation says, as Pillow's exif_transpose.
    {"JpegExif1", "jpeg/exif-1.jpg", false},
    {"JpegExif2MirroredLeftToRight", "jpeg/exif-2.jpg", false},
    {"JpegExif3HalfRound", "jpeg/exif-3.jpg", false},
    {"JpegExif4MirroredTopToBottom", "jpeg/exif-4.jpg", false},
    {"JpegExif5Transposed", "jpeg/exif-5.jpg", false},
    {"JpegExif6QuarterClockwise", "jpeg/exif-6.jpg", false},
    {"JpegExif7Transversed", "jpeg/exif-7.jpg", false},
    {"JpegExif8QuarterAnticlockwise", "jpeg/exif-8.jpg", false},
    {"JpegExif8BigEndian", "jpeg/exif-8-big-endian.jpg", false},
    {"JpegLargeExif6", "jpeg/large-exif-6.jpg", false},
    // Its Adobe RGB profile converted to sRGB as Pillow's ImageCms does.
    {"JpegAdobeRgbProfile", "jpeg/adobe-rgb.jpg", false},
    {"GifGlobalTable", "gif/global-table.gif", false},
    {"GifLargeTableResets", "gif/large-table-resets.gif", false},
    {"GifLocalTable", "gif/local-table.gif", false},
    {"GifInterlaced", "gif/interlaced.gif", false},
    {"GifTransparentIndex", "gif/transparent.gif", true},
    {"GifFrameOffsetOnBackground", "gif/frame-offset.gif", true},
    {"GifSmallTableWideCodes", "gif/small-table-wide-codes.gif", false},
    {"GifAnimatedFirstFrame", "gif/animated.gif", true},
    {"GifFramePastScreen", "gif/frame-past-screen.gif", true},
    {"WebpLossy", "webp/lossy.webp", false},
    {"WebpLossless", "webp/lossless.webp", false},
    {"WebpLossyAlpha", "webp/lossy-alpha.webp", true},
    {"WebpLosslessAlpha", "webp/lossless-alpha.webp", true},
    {"WebpAnimatedFirstFrame", "webp/animated.webp", false},
    {"WebpAnimatedFrameOffset", "webp/animated-frame-offset.webp", true},
    {"WebpAnimatedLossyAlphaOffset", "webp/animated-lossy-alpha-offset.webp", true},
    {"WebpAdobeRgbProfile", "webp/adobe-rgb.webp", false},
};

class Variants : public testing::TestWithParam<Variant> {};

TEST_P(Variants, DecodeAsPillowDoes) {
  const Variant& v = GetParam();
  const TDecodedPicture want = Pillow(v.file);
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "alpha kept" : "alpha dropped");
    try {
      const TDecodedPicture got = Read(v.file, {.KeepAlpha = keep});
      EXPECT_EQ(got.HasAlpha, keep && v.has_alpha);
      EXPECT_EQ(Difference(got, want, keep && v.has_alpha), "");
      // Without alpha kept, or where there is none, every pixel is a colour.
      if (!got.HasAlpha) {
        for (TColor c : got.Pixels) ASSERT_EQ(c >> 24, 0u);
      }
    } catch (const EReadError& e) {
      ADD_FAILURE() << "refused: " << e.Reason;
    }
  }
}

TEST_P(Variants, SizeIsToldBeforeDecoding) {
  const Variant& v = GetParam();
  TInputFile in = TInputFile::Open(kDir + v.file);
  const auto size = PeekPictureSize(in);
  const TDecodedPicture want = Pillow(v.file);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->Width, std::uint32_t(want.Width));
  EXPECT_EQ(size->Height, std::uint32_t(want.Height));
  EXPECT_EQ(ReadPicture(in).Width, want.Width);  // nothing was consumed
}

INSTANTIATE_NAMED_CASES(Pillow, Variants, Variant, kVariants);

// ---- JPEG's shrinking while decoding: by the largest of 1/2, 1/4 and 1/8
// that stays at least the hinted size, in the turned picture's directions.

struct Shrink {
  const char* name;
  const char* file;
  int min_width, min_height;
  int width, height;      // delivered
  const char* reference;  // Pillow's decoding at that scale, if any
};

const Shrink kShrinks[] = {
    {"NoHintFullSize", "jpeg/large-420.jpg", 0, 0, 163, 121, "jpeg/large-420.jpg"},
    {"Half", "jpeg/large-420.jpg", 82, 61, 82, 61, "jpeg/large-420-1in2.jpg"},
    {"WidthOnePastHalf", "jpeg/large-420.jpg", 83, 10, 163, 121, nullptr},
    {"HeightOnePastQuarter", "jpeg/large-420.jpg", 10, 32, 82, 61, nullptr},
    {"Quarter", "jpeg/large-420.jpg", 41, 31, 41, 31, "jpeg/large-420-1in4.jpg"},
    {"Eighth", "jpeg/large-420.jpg", 21, 16, 21, 16, "jpeg/large-420-1in8.jpg"},
    {"NeverPastAnEighth", "jpeg/large-420.jpg", 1, 1, 21, 16, nullptr},
    {"OneSideHinted", "jpeg/large-420.jpg", 0, 100, 163, 121, nullptr},
    {"ProgressiveHalf", "jpeg/large-progressive.jpg", 60, 50, 82, 61,
     "jpeg/large-progressive-1in2.jpg"},
    {"ProgressiveQuarter", "jpeg/large-progressive.jpg", 41, 20, 41, 31,
     "jpeg/large-progressive-1in4.jpg"},
    {"ProgressiveEighth", "jpeg/large-progressive.jpg", 8, 8, 21, 16,
     "jpeg/large-progressive-1in8.jpg"},
    // Stored 163 x 121, shown 121 x 163: the hint is in the shown directions.
    {"TurnedQuarter", "jpeg/large-exif-6.jpg", 31, 41, 31, 41, "jpeg/large-exif-6-1in4.jpg"},
    {"TurnedSidesSwapped", "jpeg/large-exif-6.jpg", 41, 31, 61, 82, nullptr},
    // Inks shrunk and turned before their profile makes them colours.
    {"CmykProfileTurnedQuarter", "jpeg/large-cmyk-exif-6.jpg", 31, 41, 31, 41,
     "jpeg/large-cmyk-exif-6-1in4.jpg"},
    // The other formats cannot shrink: they give their full size.
    {"GifFullSize", "gif/global-table.gif", 5, 5, 45, 31, nullptr},
    {"WebpFullSize", "webp/lossy.webp", 5, 5, 45, 31, nullptr},
};

class Shrinks : public testing::TestWithParam<Shrink> {};

TEST_P(Shrinks, TakeTheLargestScaleThatStaysAtTheHint) {
  const Shrink& s = GetParam();
  const TDecodedPicture got = Read(s.file, {.MinWidth = s.min_width, .MinHeight = s.min_height});
  EXPECT_EQ(got.Width, s.width);
  EXPECT_EQ(got.Height, s.height);
  if (s.reference) {
    EXPECT_EQ(Difference(got, Pillow(s.reference), false), "");
  }
}

INSTANTIATE_NAMED_CASES(Jpeg, Shrinks, Shrink, kShrinks);

TEST(ShrinkDenominator, IsThePowerOfTwoThatStaysAtTheHint) {
  const auto d = [](std::uint32_t w, std::uint32_t h, int min_w, int min_h) {
    TDecodeHints hints;
    hints.MinWidth = min_w, hints.MinHeight = min_h;
    return ShrinkDenominator({w, h}, hints);
  };
  EXPECT_EQ(d(4000, 3000, 0, 0), 1);
  EXPECT_EQ(d(4000, 3000, 179, 134), 8);  // a photo filled
  EXPECT_EQ(d(4000, 3000, 501, 134), 4);
  EXPECT_EQ(d(4000, 3000, 4000, 3000), 1);
  EXPECT_EQ(d(7, 7, 1, 1), 8);  // rounded up, never 0
}

// ---- A JPEG decoded in part (a crop's area, with a margin) gives the
// whole decode's pixels there, for every sampling, progressive, arithmetic
// and restart-marked files, CMYK, a progression whose blocks are smoothed,
// at offsets on and off the iMCU grid; a turned picture is decoded whole.

TEST(JpegPart, GivesTheWholeDecodesPixelsWhereUsed) {
  const char* files[] = {"jpeg/large-420.jpg", "jpeg/large-progressive.jpg", "jpeg/baseline-422.jpg",
                         "jpeg/baseline-444.jpg", "jpeg/grey-progressive.jpg", "jpeg/arithmetic.jpg",
                         "jpeg/restart.jpg", "jpeg/cmyk.jpg", "jpeg/large-exif-6.jpg",
                         "jpeg/part-unrefined.jpg"};
  const int offsets[][2] = {{0, 0},  {1, 1},   {17, 9},   {8, 16},   {40, 30},
                            {32, 8}, {57, 49}, {120, 100}, {500, 500}};
  for (const char* file : files) {
    const TDecodedPicture whole = Read(file);
    for (const auto& [left, top] : offsets) {
      const TDecodeHints hints{.UsedLeft = left, .UsedTop = top, .UsedWidth = 40, .UsedHeight = 30};
      const TDecodedPicture part = Read(file, hints);
      ASSERT_EQ(part.Width, whole.Width) << file;
      ASSERT_EQ(part.Height, whole.Height) << file;
      for (int y = top; y < std::min(top + 30, whole.Height); ++y)
        for (int x = left; x < std::min(left + 40, whole.Width); ++x) {
          const std::size_t i = std::size_t(y) * std::size_t(whole.Width) + std::size_t(x);
          ASSERT_EQ(part.Pixels[i], whole.Pixels[i])
              << file << " at " << x << ", " << y << " for the part at " << left << ", " << top;
        }
    }
  }
}

// ---- A PNG read in part (down to a crop's last row; an interlaced one's
// last pass down to it) gives the whole read's pixels there, palettes,
// grey and alpha among them, and black below.

TEST(PngPart, GivesTheWholeReadsPixelsWhereUsed) {
  const std::string folder = PANELCONV_TEST_DATA "/";
  const char* files[] = {"fixtures/rgb24.png", "fixtures/deep16.png", "fixtures/pal8-interlaced.png",
                         "profiles/grey.png", "profiles/alpha.png", "profiles/icc-adobe-alpha.png",
                         "bmpsuite/reference/pal8.png", "bmpsuite/reference/pal4rletrns.png",
                         "bmpsuite/reference/pal1bg.png", "codecs/png/part-interlaced.png",
                         "codecs/png/part-palette-interlaced.png"};
  const int offsets[][2] = {{0, 0}, {1, 1}, {17, 9}, {40, 30}, {40, 31}, {500, 500}};
  for (const char* file : files) {
    for (const bool alpha : {false, true}) {
      TInputFile whole_in = TInputFile::Open(folder + file);
      const TDecodedPicture whole = ReadPng(whole_in, {.KeepAlpha = alpha});
      for (const auto& [left, top] : offsets) {
        TInputFile in = TInputFile::Open(folder + file);
        const TDecodedPicture part = ReadPng(in, {.KeepAlpha = alpha, .UsedLeft = left,
                                                  .UsedTop = top, .UsedWidth = 40, .UsedHeight = 30});
        ASSERT_EQ(part.Width, whole.Width) << file;
        ASSERT_EQ(part.Height, whole.Height) << file;
        ASSERT_EQ(part.HasAlpha, whole.HasAlpha) << file;
        const std::size_t rows = std::size_t(std::min(top + 30, whole.Height));
        for (std::size_t i = 0; i < part.Pixels.size(); ++i)
          ASSERT_EQ(part.Pixels[i], i < rows * std::size_t(whole.Width) ? whole.Pixels[i] : clBlack)
              << file << " at pixel " << i;
      }
    }
  }
}

// ---- A still WebP or GIF decoded in part (a crop's area: libwebp's crop
// with a margin, giflib's rows down to the part's last) gives the whole
// decode's pixels there: lossy, with alpha, lossless, GIFs stored in order,
// interlaced and as a frame off the screen's corner, pictures smaller than
// the part, the first frame of an animation, at offsets on and off
// libwebp's 2 x 2 colour grid and its 16-pixel macroblocks, and past the
// picture. A GIF gives every row above the part's last whole.

TEST(WebpGifPart, GivesTheWholeDecodesPixelsWhereUsed) {
  const char* files[] = {"webp/part-lossy.webp", "webp/part-lossy-alpha.webp",
                         "webp/part-lossless-alpha.webp", "webp/lossy.webp",
                         "webp/lossy-alpha.webp", "webp/lossless-alpha.webp",
                         "webp/adobe-rgb.webp", "webp/animated.webp",
                         "webp/animated-frame-offset.webp", "gif/part.gif",
                         "gif/part-interlaced.gif", "gif/part-offset-transparent.gif",
                         "gif/interlaced.gif", "gif/transparent.gif", "gif/frame-offset.gif",
                         "gif/frame-past-screen.gif", "gif/animated.gif"};
  const int offsets[][2] = {{0, 0},   {1, 1},    {3, 5},     {17, 9},   {16, 16}, {31, 33},
                            {2, 120}, {203, 136}, {250, 180}, {44, 30}, {500, 500}};
  for (const char* file : files) {
    const bool gif = std::string(file).starts_with("gif/");
    for (const bool alpha : {false, true}) {
      const TDecodedPicture whole = Read(file, {.KeepAlpha = alpha});
      for (const auto& [left, top] : offsets) {
        const TDecodeHints hints{.KeepAlpha = alpha, .UsedLeft = left, .UsedTop = top,
                                 .UsedWidth = 98, .UsedHeight = 67};
        const TDecodedPicture part = Read(file, hints);
        ASSERT_EQ(part.Width, whole.Width) << file;
        ASSERT_EQ(part.Height, whole.Height) << file;
        ASSERT_EQ(part.HasAlpha, whole.HasAlpha) << file;
        const int bottom = std::min(top + 67, whole.Height);
        for (int y = gif ? 0 : top; y < bottom; ++y)
          for (int x = gif ? 0 : left; x < std::min(gif ? whole.Width : left + 98, whole.Width);
               ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(whole.Width) + std::size_t(x);
            ASSERT_EQ(part.Pixels[i], whole.Pixels[i])
                << file << " at " << x << ", " << y << " for the part at " << left << ", "
                << top << (alpha ? " with alpha" : "");
          }
      }
    }
  }
}

// ---- Damage below the rows a part uses goes unseen, as in a JPEG or PNG
// cut there: a GIF cut short, a WebP whose lossy data is cut short (its
// chunk sizes told to match) and an interlaced PNG with a byte of its last
// pass changed convert in part with the intact file's pixels; whole, or in
// a part that reaches the damage, they are refused.

// File's bytes damaged at At of every hundred: cut there, and for a WebP
// of one VP8 chunk the RIFF and chunk sizes told to match; or, Flipped,
// the byte there inverted.
std::vector<std::uint8_t> Damaged(const std::string& file, int at, bool flipped) {
  TInputFile in = TInputFile::Open(kDir + file);
  std::vector<std::uint8_t> bytes(*in.Size());
  EXPECT_EQ(in.Read(bytes.data(), bytes.size()), bytes.size());
  const std::size_t where = bytes.size() * std::size_t(at) / 100 & ~std::size_t{1};
  if (flipped) {
    bytes[where] = std::uint8_t(~bytes[where]);
    return bytes;
  }
  bytes.resize(where);
  if (file.ends_with(".webp")) {
    const auto put = [&](std::size_t offset, std::size_t value) {
      for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    };
    put(4, bytes.size() - 8);
    put(16, bytes.size() - 20);
  }
  return bytes;
}

TEST(WebpGifPart, DamageBelowThePartGoesUnseen) {
  struct Case {
    const char* file;
    int at;  // of every hundred bytes
    bool flipped;
    const char* reason;  // whole
  };
  const Case cases[] = {
      {"gif/part.gif", 60, false, "GIF data cut short"},
      {"webp/part-lossy.webp", 70, false, "WebP image data cut short"},
      {"png/part-interlaced.png", 97, true, "bad adaptive filter value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> cut = Damaged(c.file, c.at, c.flipped);
    const auto read = [&](const TDecodeHints& hints) {
      TInputFile in = TInputFile::FromMemory(cut, c.file);
      return ReadPicture(in, hints);
    };
    if (const auto e = RefusalOf<EReadError>([&] { read({}); })) {
      EXPECT_NE(e->Reason.find(c.reason), std::string::npos) << e->Reason;
    }
    const TDecodeHints top_left{.UsedWidth = 98, .UsedHeight = 67};
    const TDecodedPicture part = read(top_left);
    const TDecodedPicture intact = Read(c.file, top_left);
    ASSERT_EQ(part.Width, intact.Width);
    EXPECT_EQ(part.Pixels, intact.Pixels);
    const TDecodeHints reaching{.UsedTop = 180, .UsedWidth = 98, .UsedHeight = 67};
    EXPECT_TRUE(RefusalOf<EReadError>([&] { read(reaching); }));
  }
}

// ---- An animation's frames are read whole whatever part a crop uses.

TEST(WebpGifPart, AnimationsFramesAreWhole) {
  for (const char* file : {"gif/animated.gif", "webp/animated.webp",
                           "webp/animated-frame-offset.webp", "../frames/anim.gif",
                           "../frames/three.gif", "../frames/anim.webp"}) {
    SCOPED_TRACE(file);
    TInputFile whole_in = TInputFile::Open(kDir + file);
    TInputFile part_in = TInputFile::Open(kDir + file);
    const auto whole = OpenPictureFrames(whole_in, {.KeepAlpha = true});
    const auto part = OpenPictureFrames(
        part_in, {.KeepAlpha = true, .UsedLeft = 3, .UsedTop = 5, .UsedWidth = 9, .UsedHeight = 7});
    ASSERT_EQ(part->Count(), whole->Count());
    ASSERT_GT(whole->Count(), 1u);
    for (std::size_t i = 0; i < whole->Count(); ++i) {
      std::uint32_t whole_delay = 0, part_delay = 0;
      const TDecodedPicture& a = whole->Next(whole_delay);
      const TDecodedPicture& b = part->Next(part_delay);
      EXPECT_EQ(b.Pixels, a.Pixels) << "frame " << i;
      EXPECT_EQ(part_delay, whole_delay);
    }
  }
}

// ---- GIF frame by frame, as a reader of every frame needs them: each with
// its place, table, transparency, disposal and delay (as Pillow reads
// them: disposal 1 then 2, 100 then 250 ms), a frame's data skipped where
// it is not read.

TEST(GifReader, YieldsEachFrameWithWhatDrawingItNeeds) {
  TInputFile in = TInputFile::Open(kDir + "gif/animated.gif");
  TGifReader reader(in);
  EXPECT_EQ(reader.ScreenWidth(), 37);
  EXPECT_EQ(reader.ScreenHeight(), 29);
  TGifFrame frame;
  ASSERT_TRUE(reader.NextFrame(frame));
  EXPECT_EQ(frame.Left, 0);
  EXPECT_EQ(frame.Width, 37);
  EXPECT_EQ(frame.Colours.size(), 16u);
  EXPECT_EQ(frame.Transparent, 1);
  EXPECT_EQ(frame.Disposal, 1);
  EXPECT_EQ(frame.Delay, 10);
  ASSERT_TRUE(reader.NextFrame(frame));
  EXPECT_EQ(frame.Left, 3);
  EXPECT_EQ(frame.Top, 3);
  EXPECT_EQ(frame.Width, 10);
  EXPECT_EQ(frame.Height, 10);
  EXPECT_EQ(frame.Transparent, -1);
  EXPECT_EQ(frame.Disposal, 2);
  EXPECT_EQ(frame.Delay, 25);
  int rows = 0;
  reader.ReadRows(frame, [&](int y, std::span<const std::uint8_t> indexes) {
    EXPECT_EQ(y, rows++);
    EXPECT_EQ(std::count(indexes.begin(), indexes.end(), 2), 10);
  });
  EXPECT_EQ(rows, 10);
  EXPECT_FALSE(reader.NextFrame(frame));
}

// ---- EXIF orientation read defensively: anything out of place is 1.

std::vector<std::uint8_t> Exif(const std::string& tiff) {
  const std::string bytes = std::string("Exif\0\0", 6) + tiff;
  return {bytes.begin(), bytes.end()};
}
std::vector<std::uint8_t> Bare(const std::string& tiff) { return {tiff.begin(), tiff.end()}; }
// One IFD entry: tag, type, count and value, little-endian.
std::string Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
  std::string e;
  for (int i = 0; i < 2; ++i) e += char(tag >> 8 * i);
  for (int i = 0; i < 2; ++i) e += char(type >> 8 * i);
  for (int i = 0; i < 4; ++i) e += char(count >> 8 * i);
  for (int i = 0; i < 4; ++i) e += char(value >> 8 * i);
  return e;
}
const std::string kLittle("II\x2a\0\x08\0\0\0", 8);

TEST(ExifOrientation, IsReadOnlyWhereItIsWhole) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> exif;
    int orientation;
  } cases[] = {
      {"one entry", Exif(kLittle + std::string("\x01\0", 2) + Entry(0x0112, 3, 1, 6)), 6},
      {"after another", Exif(kLittle + std::string("\x02\0", 2) + Entry(0x010F, 2, 4, 0) +
                             Entry(0x0112, 3, 1, 3)), 3},
      {"a bare TIFF header", Bare(kLittle + std::string("\x01\0", 2) + Entry(0x0112, 3, 1, 8)), 8},
      {"big-endian", Bare(std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x05\0\0", 22)), 5},
      {"no entries", Exif(kLittle + std::string("\0\0", 2)), 1},
      {"value 9", Exif(kLittle + std::string("\x01\0", 2) + Entry(0x0112, 3, 1, 9)), 1},
      {"value 0", Exif(kLittle + std::string("\x01\0", 2) + Entry(0x0112, 3, 1, 0)), 1},
      {"a LONG", Exif(kLittle + std::string("\x01\0", 2) + Entry(0x0112, 4, 1, 6)), 1},
      {"two values", Exif(kLittle + std::string("\x01\0", 2) + Entry(0x0112, 3, 2, 6)), 1},
      {"entry cut short", Exif(kLittle + std::string("\x01\0", 2) + Entry(0x0112, 3, 1, 6).substr(0, 11)), 1},
      {"more entries than there are", Exif(kLittle + std::string("\xff\xff", 2) + Entry(0x0001, 3, 1, 6)), 1},
      {"IFD past the end", Exif(std::string("II\x2a\0\xf0\xff\xff\xff", 8)), 1},
      {"IFD at the very end", Exif(std::string("II\x2a\0\x08\0\0\0", 8)), 1},
      {"no byte order", Exif(std::string("XX\x2a\0\x08\0\0\0\x01\0", 10) + Entry(0x0112, 3, 1, 6)), 1},
      {"not 42", Exif(std::string("II\x2b\0\x08\0\0\0\x01\0", 10) + Entry(0x0112, 3, 1, 6)), 1},
      {"empty", {}, 1},
      {"only its name", Exif(""), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ExifOrientation(c.exif), c.orientation) << c.name;
}

// ---- Profiles: kept as stored, a split one put together in order.

std::vector<std::uint8_t> Pattern(std::size_t count, int seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + std::size_t(seed)) % 251);
  return bytes;
}

TEST(Profiles, AreKeptAsStored) {
  const auto read = [](const std::string& file, auto reader) {
    TInputFile in = TInputFile::Open(kDir + file);
    return reader(in, TDecodeHints{});
  };
  EXPECT_EQ(read("jpeg/icc.jpg", ReadJpeg).Colour.Icc, Pattern(3000, 1));
  EXPECT_EQ(read("jpeg/icc-split.jpg", ReadJpeg).Colour.Icc, Pattern(70000, 2));
  EXPECT_EQ(read("webp/icc.webp", ReadWebp).Colour.Icc, Pattern(3001, 3));
  EXPECT_TRUE(read("jpeg/baseline-420.jpg", ReadJpeg).Colour.Icc.empty());
  EXPECT_TRUE(read("webp/lossy.webp", ReadWebp).Colour.Icc.empty());
  // The pixels are those of the same picture without a profile.
  const TDecodedPicture plain = Pillow("jpeg/baseline-420.jpg");
  EXPECT_EQ(Difference(read("jpeg/icc-split.jpg", ReadJpeg), plain, false), "");
}

// Beyond the limit a profile is refused as it comes: a JPEG's once its
// pieces pass 4 MiB, a WebP's from its chunk's header, also in a stream
// that has not sent the chunk.
TEST(Profiles, PastTheLimitAreRefusedAsTheyCome) {
  const std::string baseline = ReadFile(kDir + "jpeg/baseline-420.jpg");
  std::string jpeg = baseline.substr(0, 2);
  const int pieces = 65;  // of 65,519 bytes: 4,258,735 in all
  for (int i = 1; i <= pieces; ++i) {
    jpeg += "\xFF\xE2\xFF\xFF";
    jpeg += std::string("ICC_PROFILE\0", 12) + char(i) + char(pieces);
    jpeg += std::string(65519, 'p');
  }
  jpeg += baseline.substr(2);
  TInputFile in = TInputFile::FromMemory(
      {reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()}, "big.jpg");
  if (const auto e = RefusalOf<EReadError>([&] { ReadPicture(in); })) {
    EXPECT_EQ(e->Reason, "the embedded colour profile is larger than the 4 MiB accepted");
  }

  const std::string webp = std::string("RIFF\xF0\xFF\xFF\x7FWEBPVP8X\x0A\0\0\0", 20) +
                           std::string("\x20\0\0\0\x2C\0\0\x1E\0\0", 10) +
                           std::string("ICCP\0\0\x50\0", 8);  // 5 MiB
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], webp.data(), webp.size()), ssize_t(webp.size()));
  close(fds[1]);
  TInputFile stream = TInputFile::FromDescriptor(fds[0], "stream.webp");
  if (const auto e = RefusalOf<EReadError>([&] { ReadPicture(stream); })) {
    EXPECT_EQ(e->Reason,
              "the embedded colour profile of 5242880 bytes is larger than the 4 MiB accepted");
  }
  close(fds[0]);
}

TEST(Profiles, PastTheFirst64KiBTheSizeIsReadFromAFileOnly) {
  // 70,000 bytes of profile come before the frame header.
  const std::string bytes = ReadFile(kDir + "jpeg/icc-split.jpg");
  TInputFile file = TInputFile::Open(kDir + "jpeg/icc-split.jpg");
  const auto size = PeekPictureSize(file);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->Width, 45u);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], bytes.data(), 65536), 65536);
  TInputFile pipe = TInputFile::FromDescriptor(fds[0], "pipe");
  EXPECT_FALSE(PeekPictureSize(pipe).has_value());
  close(fds[1]);
  close(fds[0]);
}

// ---- Memory told before decoding: what a progressive file holds at once.

TEST(DecodingBytes, CountWhatEachReaderHolds) {
  const auto bytes = [](const std::string& file) {
    TInputFile in = TInputFile::Open(kDir + file);
    return DecodingBytes(in);
  };
  const std::uint64_t picture = 4u * 163 * 121, buffers = 1u << 20;
  EXPECT_EQ(bytes("jpeg/large-420.jpg"), picture + buffers);
  // 4:2:0: a 21 x 16 block luma plane (rounded to the 2 x 2 sampling) and
  // two 11 x 8 chroma planes, 128 bytes a block.
  EXPECT_EQ(bytes("jpeg/large-progressive.jpg"), picture + buffers + (22 * 16 + 2 * 11 * 8) * 128);
  const std::uint64_t webp = ReadFile(kDir + "webp/lossless.webp").size();
  EXPECT_EQ(bytes("webp/lossless.webp"), 2 * 4u * 45 * 31 + buffers + webp);
  EXPECT_EQ(bytes("gif/global-table.gif"), 4u * 45 * 31 + buffers);
}

// A JPEG that decodes shrunk is held at the size it decodes at: exactly
// the picture its reader gives, with a progressive one's coefficients still
// at full size; the size as shown, for one turned by its EXIF.
TEST(DecodingBytes, CountAJpegAtTheSizeItDecodesAt) {
  struct Case {
    const char* file;
    int min_width, min_height;
    std::uint32_t width, height;  // as it decodes
  };
  const Case cases[] = {
      {"jpeg/large-420.jpg", 0, 0, 163, 121},    {"jpeg/large-420.jpg", 98, 67, 163, 121},
      {"jpeg/large-420.jpg", 80, 60, 82, 61},    {"jpeg/large-420.jpg", 40, 30, 41, 31},
      {"jpeg/large-420.jpg", 1, 1, 21, 16},      {"jpeg/large-progressive.jpg", 40, 30, 41, 31},
      {"jpeg/large-exif-6.jpg", 30, 40, 31, 41}, {"jpeg/large-exif-6.jpg", 0, 0, 121, 163},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " for " << c.min_width << " x " << c.min_height);
    TInputFile in = TInputFile::Open(kDir + c.file);
    const TPictureProbe probe = ProbePicture(in);
    TDecodeHints hints;
    hints.MinWidth = c.min_width;
    hints.MinHeight = c.min_height;
    const TDecodedPicture picture = ReadPicture(in, probe, hints);
    ASSERT_EQ(std::uint32_t(picture.Width), c.width);
    ASSERT_EQ(std::uint32_t(picture.Height), c.height);
    const std::uint64_t counted = DecodingBytes(probe, hints);
    EXPECT_EQ(counted, 4 * picture.Pixels.size() + (1u << 20) + probe.BufferBytes);
    EXPECT_LE(counted, probe.DecodingBytes);
  }
  // Formats that decode at full size are counted so whatever the hints.
  TInputFile gif = TInputFile::Open(kDir + "gif/global-table.gif");
  const TPictureProbe probe = ProbePicture(gif);
  TDecodeHints smallest;
  smallest.MinWidth = smallest.MinHeight = 1;
  EXPECT_EQ(DecodingBytes(probe, smallest), probe.DecodingBytes);
}

// ---- One probe a source: its format, size, frames and memory, from one
// look before anything is read, and what the readers then take.

struct ProbeCase {
  const char* name;
  const char* file;  // under codecs/, or frames/ with "../frames/"
  const char* format;
  std::uint32_t width, height;
  bool animated;
};

const ProbeCase kProbes[] = {
    {"png", "reference/baseline-420.jpg.png", "PNG", 0, 0, false},
    {"jpeg", "jpeg/large-420.jpg", "JPEG", 163, 121, false},
    // Turned a quarter by its EXIF: the size as shown.
    {"jpeg_turned", "jpeg/large-exif-6.jpg", "JPEG", 0, 0, false},
    {"gif_still", "gif/global-table.gif", "GIF", 45, 31, false},
    {"gif_animated", "gif/animated.gif", "GIF", 0, 0, true},
    {"webp_still", "webp/lossless.webp", "WebP", 45, 31, false},
    {"webp_animated", "webp/animated.webp", "WebP", 0, 0, true},
    {"gif_frames", "../frames/three.gif", "GIF", 0, 0, true},
};

class Probes : public testing::TestWithParam<ProbeCase> {};

TEST_P(Probes, TellFormatSizeFramesAndMemoryAsTheReadersFindThem) {
  const ProbeCase& c = GetParam();
  TInputFile in = TInputFile::Open(kDir + c.file);
  const TPictureProbe probe = ProbePicture(in);
  ASSERT_NE(probe.Format, nullptr);
  EXPECT_EQ(probe.Format->name, c.format);
  EXPECT_EQ(probe.Animated, c.animated);
  ASSERT_TRUE(probe.Size.has_value());
  if (c.width) {
    EXPECT_EQ(probe.Size->Width, c.width);
    EXPECT_EQ(probe.Size->Height, c.height);
  }
  // Nothing was consumed: the reader given the probe reads the picture of
  // the stated size, the first frame of an animation.
  const TDecodedPicture picture = ReadPicture(in, probe);
  EXPECT_EQ(std::uint32_t(picture.Width), probe.Size->Width);
  EXPECT_EQ(std::uint32_t(picture.Height), probe.Size->Height);
  EXPECT_GE(probe.DecodingBytes, 4u * picture.Pixels.size());
  TInputFile again = TInputFile::Open(kDir + c.file);
  EXPECT_EQ(OpenPictureFrames(again, probe)->Count() > 1, c.animated);
}

INSTANTIATE_NAMED_CASES(Formats, Probes, ProbeCase, kProbes);

TEST(Probes, NameNoFormatForAFileOfNone) {
  const std::string text = "not a picture";
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  TInputFile in = TInputFile::FromMemory(bytes, "text");
  const TPictureProbe probe = ProbePicture(in);
  EXPECT_EQ(probe.Format, nullptr);
  EXPECT_FALSE(probe.Size.has_value());
  EXPECT_EQ(probe.DecodingBytes, std::uint64_t{1} << 20);
  EXPECT_TRUE(RefusalOf<EReadError>([&] { ReadPicture(in, probe); }));
}

// ---- What a JPEG decodes and holds, judged before it is decoded.

// JPEGs made by hand: one quantisation table, and Huffman tables of a
// single one-bit code for symbol 0, so that zero bytes are blocks of no
// detail (a DC difference of 0, and end of block).
std::string Segment(int code, const std::string& payload) {
  const std::size_t n = payload.size() + 2;
  std::string segment{'\xFF', char(code), char(n >> 8), char(n & 0xFF)};
  segment += payload;
  return segment;
}
struct HandJpeg {
  int width = 0, height = 0;
  bool progressive = false;
  int components = 1;  // each sampled 1 x 1
  // Each scan: its components (from 1), Ss, Se, Ah and Al.
  struct Scan {
    int components, ss, se, ah, al;
  };
  std::vector<Scan> scans;

  std::string Build() const {
    // Appended piece by piece: GCC 12 sees overlaps in "..." + string.
    std::string jpeg("\xFF\xD8", 2);
    const auto be16 = [](int v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
    std::string frame(1, '\x08');
    frame += be16(height);
    frame += be16(width);
    frame += char(components);
    for (int c = 1; c <= components; ++c) frame += std::string{char(c), '\x11', '\0'};
    std::string quantisation(1, '\0');
    quantisation.append(64, '\x01');
    jpeg += Segment(0xDB, quantisation);
    jpeg += Segment(progressive ? 0xC2 : 0xC0, frame);
    for (const char table : {'\x00', '\x10'}) {  // DC 0, AC 0
      std::string huffman{table, '\x01'};
      huffman.append(15, '\0');
      huffman += '\0';
      jpeg += Segment(0xC4, huffman);
    }
    const std::size_t blocks = std::size_t((width + 7) / 8) * std::size_t((height + 7) / 8);
    for (const Scan& scan : scans) {
      std::string header(1, char(scan.components));
      for (int c = 1; c <= scan.components; ++c) header += std::string{char(c), '\0'};
      header += std::string{char(scan.ss), char(scan.se), char(scan.ah << 4 | scan.al)};
      jpeg += Segment(0xDA, header);
      // Two bits a block at most, and a few bytes to spare.
      jpeg.append(blocks * std::size_t(scan.components) / 4 + 16, '\0');
    }
    jpeg += "\xFF\xD9";
    return jpeg;
  }
};

// A progression over the picture's one component, Count (64 to 77) scans,
// each a pass over it: DC's bits from the highest kept, every AC
// coefficient on its own, then DC's lower bits one scan each.
HandJpeg GreyProgression(int count) {
  HandJpeg j{.width = 64, .height = 64, .progressive = true, .scans = {}};
  const int low_bits = count - 64;
  j.scans.push_back({1, 0, 0, 0, low_bits});
  for (int k = 1; k <= 63; ++k) j.scans.push_back({1, k, k, 0, 0});
  for (int bit = low_bits; bit > 0; --bit) j.scans.push_back({1, 0, 0, bit, bit - 1});
  return j;
}

TDecodedPicture ReadBytes(const std::string& bytes, const TDecodeHints& hints = {}) {
  TInputFile in = TInputFile::FromMemory(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "hand.jpg");
  return ReadPicture(in, hints);
}

// Why Fn's reading was refused; "" (and a failure) where it was not.
template <class Fn>
std::string ReasonOf(Fn&& fn) {
  const auto e = RefusalOf<EReadError>(std::forward<Fn>(fn));
  return e ? e->Reason : "";
}

const TDecodeHints kFit{.MinWidth = 98, .MinHeight = 67};

TEST(JpegLimits, AreJudgedOnWhatIsDecoded) {
  // 108 megapixels, decoded at 1/8 where a panel's size is all that is
  // wanted: 1500 x 1125, 7 MiB.
  const std::string photo = HandJpeg{.width = 12000, .height = 9000, .scans = {{1, 0, 63, 0, 0}}}.Build();
  const TDecodedPicture shrunk = ReadBytes(photo, kFit);
  EXPECT_EQ(shrunk.Width, 1500);
  EXPECT_EQ(shrunk.Height, 1125);
  EXPECT_EQ(ReasonOf([&] { ReadBytes(photo); }), "12000 x 9000 pixels is more than 256 MiB decoded");
}

TEST(JpegLimits, CountTheCoefficientsOfAProgressiveFile) {
  // 8192 x 8192 in 4:4:4: 256 MiB decoded, and 384 MiB of coefficients
  // gathered from its scans before a row comes out.
  HandJpeg big{.width = 8192, .height = 8192, .progressive = true, .components = 3,
               .scans = {{3, 0, 0, 0, 0}}};
  const std::string file = big.Build();
  EXPECT_EQ(ReasonOf([&] { ReadBytes(file); }), "8192 x 8192 pixels decoded and the 384 MiB of coefficients its scans are gathered "
              "in are more than 256 MiB");
  EXPECT_EQ(ReasonOf([&] { ReadBytes(file, kFit); }), "1024 x 1024 pixels decoded and the 384 MiB of coefficients its scans are gathered "
              "in are more than 256 MiB");
  // 4000 x 4000: 92 MiB of coefficients, within the limit with what is decoded.
  big.width = big.height = 4000;
  EXPECT_EQ(ReadBytes(big.Build(), kFit).Width, 500);
}

TEST(JpegLimits, ScansThatCannotBeAProgressionAreRefusedBeforeDecoding) {
  // 64 passes over every block at most: a file's scans are counted before
  // any is decoded, a stream's as they come.
  EXPECT_EQ(ReadBytes(GreyProgression(64).Build()).Width, 64);
  const std::string passes = GreyProgression(65).Build();
  const char* too_often = "its scans go over every block more than 64 times, more than any progression needs";
  EXPECT_EQ(ReasonOf([&] { ReadBytes(passes); }), too_often);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], passes.data(), passes.size()), ssize_t(passes.size()));
  close(fds[1]);
  TInputFile stream = TInputFile::FromDescriptor(fds[0], "stream.jpg");
  EXPECT_EQ(ReasonOf([&] { ReadPicture(stream); }), too_often);
  close(fds[0]);
  // 600 scans, the second of which is no progression: the count is
  // refused before libjpeg reaches the second.
  HandJpeg many{.width = 8, .height = 8, .progressive = true, .scans = {}};
  many.scans.assign(600, {1, 0, 0, 0, 0});
  many.scans[1] = {1, 0, 0, 5, 0};
  EXPECT_EQ(ReasonOf([&] { ReadBytes(many.Build()); }), "more than 500 scans in a progressive JPEG");
}

// ---- Refusals: each names its cause.

struct Refusal {
  const char* name;
  const char* file;
  const char* reason;
};

const Refusal kRefusals[] = {
    {"JpegCutInHalf", "refused/jpeg-cut-in-half.jpg", "JPEG data cut short"},
    {"JpegProgressiveCut", "refused/jpeg-progressive-cut.jpg", "JPEG data cut short"},
    // Its pixels would all be there, but the file is not whole.
    {"JpegWithoutEoi", "refused/jpeg-without-eoi.jpg", "JPEG data cut short"},
    {"JpegCutInHeader", "refused/jpeg-cut-in-header.jpg",
     "JPEG data cut short: the file ends before its first scan"},
    {"JpegNoMarkerAfterSignature", "refused/jpeg-no-marker-after-signature.jpg",
     "JPEG data cut short: the file ends before its first scan"},
    {"JpegPrecision12", "refused/jpeg-precision-12.jpg", "Unsupported JPEG data precision 12"},
    {"JpegWidth40000", "refused/jpeg-width-40000.jpg", "width 40000 is beyond 32768 pixels"},
    {"JpegClaimsMore", "refused/jpeg-claims-8000x8000.jpg",
     "JPEG data cut short: too short for its stated size"},
    {"JpegBadHuffmanCode", "refused/jpeg-bad-huffman-code.jpg", "Corrupt JPEG data"},
    {"JpegRestartMarkerLost", "refused/jpeg-restart-marker-lost.jpg",
     "Corrupt JPEG data: found marker 0xd4 instead of RST3"},
    {"JpegAcScanFirst", "refused/jpeg-ac-scan-first.jpg", "the first scan is not a DC scan"},
    // A profile's pieces that make none: never taken as sRGB unsaid.
    {"JpegProfilePieceMissing", "jpeg/icc-piece-missing.jpg",
     "the embedded colour profile is not readable (its piece 1 of 2 is missing)"},
    {"JpegProfilePieceTwice", "refused/jpeg-icc-piece-twice.jpg",
     "the embedded colour profile is not readable (its piece 1 of 1 comes twice)"},
    // A profile that says CMYK over an RGB profile's matrix and curves.
    {"JpegCmykHeaderOverRgbProfile", "refused/jpeg-cmyk-profile.jpg",
     "the embedded colour profile is not readable"},
    // A profile for other numbers than the picture holds.
    {"JpegCmykWithRgbProfile", "refused/jpeg-cmyk-rgb-profile.jpg",
     "the embedded colour profile is for RGB colours, but the picture is CMYK"},
    {"JpegRgbWithCmykProfile", "refused/jpeg-rgb-cmyk-profile.jpg",
     "the embedded colour profile is for CMYK colours, but the picture is not CMYK"},
    // Whole, but no profile: the conversion is handed what the file holds.
    {"JpegProfileNotAProfile", "jpeg/icc.jpg", "the embedded colour profile is not readable"},
    {"GifIndexPastTable", "refused/gif-index-past-table.gif",
     "palette index 9 is outside the palette of 4 colours"},
    {"GifCutInImageData", "refused/gif-cut-in-image-data.gif", "GIF data cut short"},
    {"GifCutInScreen", "refused/gif-cut-in-screen.gif", "GIF data cut short"},
    {"GifWithoutColourTable", "refused/gif-without-colour-table.gif",
     "a GIF frame without a colour table"},
    {"GifWithoutFrame", "refused/gif-without-frame.gif", "a GIF without a frame"},
    {"GifImageDataEndsEarly", "refused/gif-image-data-ends-early.gif",
     "GIF image data ends before the frame's last pixel"},
    {"GifCodeSize12", "refused/gif-code-size-12.gif", "codes of more than 8 bits a pixel"},
    {"GifUnknownBlock", "refused/gif-unknown-block.gif", "a block of no known kind"},
    {"GifScreen40000", "refused/gif-screen-40000.gif", "width 40000 is beyond 32768 pixels"},
    {"GifClaimsMore", "refused/gif-claims-8000x8000.gif",
     "GIF data cut short: too short for its frame's size"},
    {"WebpCut", "refused/webp-cut.webp", "WebP data cut short: the file holds 1274 of the 2548 bytes"},
    {"WebpCorruptImageData", "refused/webp-corrupt-image-data.webp", "corrupt WebP image data"},
    {"WebpUnknownFirstChunk", "refused/webp-unknown-first-chunk.webp",
     "corrupt WebP: its first chunk is JUNK, not VP8, VP8L or VP8X"},
    {"WebpFrameOutsideCanvas", "refused/webp-frame-outside-canvas.webp",
     "its first frame lies outside the canvas"},
    {"WebpCanvas40000", "refused/webp-canvas-40000.webp", "width 40000 is beyond 32768 pixels"},
    {"WebpAnimationWithoutFrame", "refused/webp-animation-without-frame.webp",
     "an animated WebP without a frame"},
    {"WebpRiffTooSmall", "refused/webp-riff-too-small.webp", "a RIFF size of 4 bytes"},
    {"WebpProfileNotAProfile", "webp/icc.webp", "the embedded colour profile is not readable"},
    {"WebpProfileEmpty", "refused/webp-empty-iccp.webp",
     "the embedded colour profile is not readable (its ICCP chunk is empty)"},
    {"WebpFrameSizeDiffers", "refused/webp-frame-size-differs.webp",
     "image data of 20 x 12 pixels in a frame of 21 x 12"},
};

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, NameTheirCause) {
  const Refusal& r = GetParam();
  for (const bool keep : {false, true}) {
    if (const auto e = RefusalOf<EReadError>([&] { Read(r.file, {.KeepAlpha = keep, .MinWidth = 8, .MinHeight = 8}); })) {
      EXPECT_EQ(e->FileName, kDir + r.file);
      EXPECT_NE(e->Reason.find(r.reason), std::string::npos) << e->Reason;
    }
  }
}

// Each of these files is at most the panel's size: decoded for the
// top-left placement, in part, it is refused as it is whole.
TEST_P(Refusals, NameTheirCauseInPart) {
  const Refusal& r = GetParam();
  for (const bool keep : {false, true}) {
    const TDecodeHints part{.KeepAlpha = keep, .UsedWidth = 98, .UsedHeight = 67};
    if (const auto e = RefusalOf<EReadError>([&] { Read(r.file, part); })) {
      EXPECT_NE(e->Reason.find(r.reason), std::string::npos) << e->Reason;
    }
  }
}

INSTANTIATE_NAMED_CASES(Codecs, Refusals, Refusal, kRefusals);

TEST(Refusals, EveryFormatIsNamedForAFileOfNone) {
  TInputFile in = TInputFile::FromMemory(std::span<const std::uint8_t>(
                                             reinterpret_cast<const std::uint8_t*>("hello"), 5),
                                         "text");
  if (const auto e = RefusalOf<EReadError>([&] { ReadPicture(in); })) {
    EXPECT_EQ(e->Reason, "not a bitmap, GIF, JPEG, PNG or WebP file");
  }
}

// libjpeg and giflib allocate with malloc: an address-space limit in a
// child process shows that a claim is refused before its picture is made.
#if !defined(PANELCONV_ASAN)
TEST(Refusals, ClaimsAreRefusedBeforeTheirPictureIsAllocated) {
  for (const char* file : {"refused/jpeg-claims-8000x8000.jpg", "refused/gif-claims-8000x8000.gif"}) {
    SCOPED_TRACE(file);
    const std::string message = InChild([&] {
      LimitAddressSpaceToMore(std::size_t{64} << 20);  // far less than 8000 x 8000
      try {
        Read(file);
      } catch (const std::bad_alloc&) {
        throw std::runtime_error("allocated for the claim");
      }
    });
    EXPECT_NE(message.find("cut short"), std::string::npos) << message;
  }
}
#endif

}  // namespace
