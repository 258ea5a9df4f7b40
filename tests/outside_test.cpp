// Where the picture does not reach, and what bits 24-31 may change. The
// prepared area marks positions outside the picture by its own mask, so
// that no colour of a picture is taken for "outside": opaque white read by
// a browser (0xFFFFFFFF) once was, and was then left out of dithering.
// Without a background the alpha byte changes no byte; with one, the same
// colour and alpha give the same bytes however the picture came.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codecs/Formats.h"
#include "conversion/Conversion.h"
#include "conversion/PanelPass.h"
#include "panel/PanelFormats.h"
#include "support/Pictures.h"

namespace {

const std::string kFixtures = PANELCONV_TEST_DATA "/fixtures/";

// Values 0xAABBGGRR that once were, or lie next to, the outside mark: white
// with every alpha that matters, and a white one step off in green.
constexpr std::uint32_t kMarks[] = {0x00FFFFFF, 0x01FFFFFF, 0xFEFFFFFF,
                                    0xFFFFFFFF, 0xFFFEFFFF};

struct Photo {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  TDecodedPicture View(bool alpha) const { return PictureOf(width, height, pixels, alpha); }
};

// large.bmp (160 x 120) with MARK on a logo-like block, a thin line and
// scattered single pixels, where every mode's dithering reaches them;
// elsewhere its own colours with ALPHA_ELSEWHERE in bits 24-31.
Photo PhotoWith(std::uint32_t mark, std::uint32_t alpha_elsewhere) {
  TInputFile in = TInputFile::Open(kFixtures + "large.bmp");
  const TDecodedPicture picture = ReadPicture(in);
  Photo photo{picture.Width, picture.Height, picture.Pixels};
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      std::uint32_t& p = photo.pixels[std::size_t(y) * photo.width + x];
      const bool block = x >= 10 && x < 60 && y >= 8 && y < 40;
      const bool line = y == 50 && x < 150;
      const bool dot = (x * 7 + y * 13) % 29 == 0;
      p = block || line || dot ? mark : (p & 0xFFFFFF) | alpha_elsewhere;
    }
  return photo;
}

PanelOptions Options(Placement placement, LevelMode mode,
                     std::optional<std::uint32_t> background = {}) {
  PanelOptions o;
  o.prepare = {placement, background};
  o.levels = mode;
  return o;
}

const Placement kAllPlacements[] = {Crop{}, Crop{100, 80}, Fit{}, Fill{}, Stretch{}};
// The bytes of every mode are taken through the copy (where the collision
// was) and through a scaling that leaves bars; every placement gives the
// prepared area the same colours and mask, above.
const Placement kPlacements[] = {Crop{}, Fit{}};

std::string Named(const Placement& p, LevelMode mode) {
  std::string name(PlacementName(p));
  if (const Crop* c = std::get_if<Crop>(&p))
    name.append(" ").append(std::to_string(c->x)).append(",").append(std::to_string(c->y));
  return name.append(" ").append(LevelModeName(mode));
}

// What a pass is given is what decides its bytes: the prepared colours and
// the covered mask, equal for every mark whatever bits 24-31 hold, in every
// placement.
TEST(Marks, WithoutABackgroundTheAlphaByteChangesNoPreparedColour) {
  for (const Placement& placement : kAllPlacements) {
    SCOPED_TRACE(std::string(PlacementName(placement)));
    for (const std::uint32_t mark : kMarks) {
      SCOPED_TRACE(testing::Message() << std::hex << "mark 0x" << mark);
      const PreparedArea want =
          PreparePanelArea(PhotoWith(mark & 0xFFFFFF, 0).View(false), {placement, {}});
      for (const bool alpha : {false, true})
        for (const std::uint32_t elsewhere : {0u, 0xFF000000u}) {
          const Photo photo = PhotoWith(mark, elsewhere);
          const PreparedArea got = PreparePanelArea(photo.View(alpha), {placement, {}});
          EXPECT_EQ(got.colours, want.colours) << alpha << " " << elsewhere;
          EXPECT_EQ(got.covered, want.covered) << alpha << " " << elsewhere;
        }
    }
  }
}

// The marks each mode is tried with: the direct binary search takes a
// tenth of a second a pass (seconds in a sanitizer's build), so it is given
// the mark that once collided, where the default placement copied it.
std::vector<std::uint32_t> MarksFor(const Placement& placement, LevelMode mode) {
  if (mode != LevelMode::Best) return {std::begin(kMarks), std::end(kMarks)};
  if (placement.index() == 0) return {0xFFFFFFFF};
  return {};
}

TEST(Marks, WithoutABackgroundTheAlphaByteChangesNoByte) {
  for (const Placement& placement : kPlacements)
    for (const LevelMode mode : AllLevelModes) {
      SCOPED_TRACE(Named(placement, mode));
      const PanelOptions o = Options(placement, mode);
      if (MarksFor(placement, mode).empty()) continue;
      // Bits 24-31 all zero, as the command line's readers leave them.
      const PanelBytes white = RunPanelPass(PhotoWith(0xFFFFFF, 0).View(false), o).bytes;
      for (const std::uint32_t mark : MarksFor(placement, mode)) {
        SCOPED_TRACE(testing::Message() << std::hex << "mark 0x" << mark);
        // The four white marks are one colour.
        const PanelBytes want =
            (mark & 0xFFFFFF) == 0xFFFFFF
                ? white
                : RunPanelPass(PhotoWith(mark & 0xFFFFFF, 0).View(false), o).bytes;
        // Read without alpha, whatever bits 24-31 hold; or with alpha,
        // which is ignored without a background, opaque elsewhere as a
        // browser gives every opaque pixel.
        EXPECT_EQ(RunPanelPass(PhotoWith(mark, 0).View(false), o).bytes, want);
        EXPECT_EQ(RunPanelPass(PhotoWith(mark, 0xFF000000).View(true), o).bytes, want);
      }
    }
}

TEST(Marks, WithABackgroundEqualColourAndAlphaGiveEqualBytes) {
  constexpr std::uint32_t kBackground = 0x204080;
  for (const Placement& placement : kPlacements)
    for (const LevelMode mode : AllLevelModes) {
      SCOPED_TRACE(Named(placement, mode));
      const PanelOptions o = Options(placement, mode, kBackground);
      for (const std::uint32_t mark : MarksFor(placement, mode)) {
        SCOPED_TRACE(testing::Message() << std::hex << "mark 0x" << mark);
        // Opaque elsewhere, as a browser gives a picture; a reader that
        // keeps alpha gives the same numbers.
        const PanelBytes with_alpha =
            RunPanelPass(PhotoWith(mark, 0xFF000000).View(true), o).bytes;
        // The same colours with no alpha at all are opaque: where the mark
        // is opaque too, nothing differs.
        const PanelBytes opaque = RunPanelPass(PhotoWith(mark, 0).View(false), o).bytes;
        EXPECT_EQ(RunPanelPass(PhotoWith(mark, 0xFF000000).View(false), o).bytes, opaque);
        if (mark >> 24 == 0xFF) {
          EXPECT_EQ(with_alpha, opaque);
        }
        // A transparent mark copied shows the background. (Scaled, it is
        // left out of the alpha-weighted filter and the background put
        // under the result, which rounds otherwise than filtering the
        // background itself.)
        if (mark >> 24 == 0 && placement.index() == 0) {
          EXPECT_EQ(with_alpha,
                    RunPanelPass(PhotoWith(0xFF000000 | kBackground, 0xFF000000).View(true), o)
                        .bytes);
        }
      }
    }
}

// Levels 15 in every channel: what the panel is written where nothing shows.
bool Blank(const PanelBytes& bytes, int x, int y) {
  return (UnpackPanelBytes(bytes)[std::size_t(y) * PanelWidth + x] & 0xFFFFFF) ==
         0xFFFFFF;
}

TEST(Marks, OutsideThePictureIsWrittenAsZeroDigitsInEveryMode) {
  // 160 x 120 cropped at 100,80 covers 60 x 40; fitted, 89 x 67 between
  // bars of 4 and 5 columns.
  struct Case {
    Placement placement;
    int x0, y0, x1, y1;  // the covered rectangle
  };
  for (const Case& c : {Case{Crop{100, 80}, 0, 0, 60, 40}, Case{Fit{}, 4, 0, 93, 67}})
    for (const LevelMode mode : AllLevelModes) {
      SCOPED_TRACE(Named(c.placement, mode));
      if (mode == LevelMode::Best && c.placement.index() != 0) continue;  // a tenth of a second
      const PanelPass pass =
          RunPanelPass(PhotoWith(0xFFFFFFFF, 0xFF000000).View(false),
                       Options(c.placement, mode));
      PanelText text;
      text.Assign(pass.bytes);
      for (int y = 0; y < PanelHeight; ++y)
        for (int x = 0; x < PanelWidth; ++x) {
          const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
          ASSERT_EQ(pass.covered[std::size_t(y) * PanelWidth + x] != 0, inside)
              << x << "," << y;
          if (!inside) {
            ASSERT_TRUE(Blank(pass.bytes, x, y)) << x << "," << y;
          }
        }
      // The first pixel pair's literals, outside in both placements.
      if (c.x0 > 1 || c.y0 > 0) {
        EXPECT_EQ(text.View().substr(0, 15), "0x00,0x00,0x00,");
      }
    }
}

TEST(Marks, TheWindowGivesThePassesBytesForEveryMark) {
  // The window reads its bitmap's colours as they are, 0xFFFFFFFF included,
  // and outside a smaller bitmap its canvas's clInvalid.
  for (const std::uint32_t mark : kMarks) {
    SCOPED_TRACE(testing::Message() << std::hex << "mark 0x" << mark);
    const Photo photo = PhotoWith(mark, 0);
    TBitmap bitmap;
    bitmap.Assign(photo.width, photo.height, photo.pixels);
    PanelText window;
    ConvertPicture(bitmap.Canvas, nullptr, window);
    PanelText pass;
    pass.Assign(RunPanelPass(photo.View(false), {}).bytes);
    EXPECT_EQ(window.View(), pass.View());
  }
}

}  // namespace

namespace {

// The text an area of levels spells, written out here position by
// position as the panel's documentation lays it out: each pair of pixels
// "0xRG,0xBR,0xGB," of 15 minus each level, each row ended by CR LF.
std::string ReferenceText(const std::vector<int>& levels) {  // 3 a pixel
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(PanelTextSize, ' ');
  char* p = text.data();
  for (int y = 0; y < PanelHeight; ++y) {
    for (int x = 0; x < PanelWidth; x += 2) {
      const int* a = &levels[(std::size_t(y) * PanelWidth + x) * 3];
      for (int b = 0; b < 3; ++b, p += 5) {
        p[0] = '0', p[1] = 'x', p[4] = ',';
        p[2] = kDigits[15 - a[2 * b]];
        p[3] = kDigits[15 - a[2 * b + 1]];
      }
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  return text;
}

// Every 24-bit colour, tiled into 2,556 areas of 98 x 67: the window's
// classes and the pass give the same text for cut, with bits 24-31 clear
// or all set (as a browser reads an opaque picture); cut and round give
// the levels their rule names, spelt as the layout says.
TEST(AllColours, GiveTheSameBytesFromTheWindowsClassesAndThePass) {
  constexpr std::uint32_t kColours = 1u << 24;
  std::vector<std::uint32_t> area(PanelArea);
  std::vector<int> cut(PanelArea * 3), round(PanelArea * 3);
  PanelOptions rounding;
  rounding.levels = LevelMode::Round;
  int areas = 0;
  for (std::uint32_t first = 0; first < kColours; first += PanelArea, ++areas) {
    for (std::size_t p = 0; p < PanelArea; ++p) {
      const std::uint32_t c = std::min<std::uint32_t>(first + std::uint32_t(p), kColours - 1);
      area[p] = c;
      for (int ch = 0; ch < 3; ++ch) {
        const int v = int(c >> (8 * ch) & 0xFF);
        cut[p * 3 + ch] = v >> 4;
        round[p * 3 + ch] = (v + 8) / 17;
      }
    }
    const std::string want_cut = ReferenceText(cut), want_round = ReferenceText(round);
    TBitmap bitmap;
    bitmap.Assign(PanelWidth, PanelHeight, area);
    PanelText window;
    ConvertPicture(bitmap.Canvas, nullptr, window);
    ASSERT_EQ(window.View(), want_cut) << "from " << first;
    for (const std::uint32_t top : {0u, 0xFF000000u}) {
      std::vector<std::uint32_t> opaque = area;
      for (std::uint32_t& c : opaque) c |= top;
      const TDecodedPicture source = PictureOf(PanelWidth, PanelHeight, std::move(opaque));
      ASSERT_EQ(PanelTextOf(RunPanelPassBytes(source, {})), want_cut) << "from " << first;
      // Round once, as a browser reads the colours; the alpha byte's part
      // is the cut's above.
      if (top != 0) {
        ASSERT_EQ(PanelTextOf(RunPanelPassBytes(source, rounding)), want_round)
            << "from " << first;
      }
    }
  }
  EXPECT_EQ(areas, 2556);
}

}  // namespace
