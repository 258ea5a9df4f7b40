// The bitmap reader against the public BMP Suite: every file, what it must
// come out as, and why each refused one is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "codecs/Bmp.h"
#include "codecs/Png.h"
#include "support/Cases.h"

namespace {

const std::string kSuite = PANELCONV_TEST_DATA "/bmpsuite/";

struct SuiteCase {
  const char* file;
  // Why the file is refused: part of the message. Empty: it loads.
  const char* refused;
  // Largest difference per channel from the reference: 1 where the file's
  // channels are not 8 bits wide (a reference may round where we
  // replicate bits).
  int tolerance;
  // For files the suite gives no picture for: a file that must read the same.
  const char* same_as = nullptr;
};

const SuiteCase kSuiteCases[] = {
    // Good files: all read, all match.
    {"g/pal1.bmp", "", 0}, {"g/pal1bg.bmp", "", 0}, {"g/pal1wb.bmp", "", 0},
    {"g/pal4.bmp", "", 0}, {"g/pal4gs.bmp", "", 0}, {"g/pal4rle.bmp", "", 0},
    {"g/pal8-0.bmp", "", 0}, {"g/pal8.bmp", "", 0}, {"g/pal8gs.bmp", "", 0},
    {"g/pal8nonsquare.bmp", "", 0}, {"g/pal8os2.bmp", "", 0}, {"g/pal8rle.bmp", "", 0},
    {"g/pal8topdown.bmp", "", 0}, {"g/pal8v4.bmp", "", 0}, {"g/pal8v5.bmp", "", 0},
    {"g/pal8w124.bmp", "", 0}, {"g/pal8w125.bmp", "", 0}, {"g/pal8w126.bmp", "", 0},
    {"g/rgb16-565.bmp", "", 1}, {"g/rgb16-565pal.bmp", "", 1}, {"g/rgb16.bmp", "", 1},
    {"g/rgb16bfdef.bmp", "", 1}, {"g/rgb24.bmp", "", 0}, {"g/rgb24pal.bmp", "", 0},
    {"g/rgb32.bmp", "", 0}, {"g/rgb32bf.bmp", "", 0}, {"g/rgb32bfdef.bmp", "", 0},

    // Questionable files: read and matching, or refused for the reason given.
    {"q/pal1huffmsb.bmp", "Huffman-compressed bitmaps are not supported", 0},
    {"q/pal1p1.bmp", "", 0}, {"q/pal2.bmp", "", 0}, {"q/pal2color.bmp", "", 0},
    {"q/pal4rlecut.bmp", "", 0}, {"q/pal4rletrns.bmp", "", 0}, {"q/pal8offs.bmp", "", 0},
    {"q/pal8os2-hs.bmp", "", 0}, {"q/pal8os2-sz.bmp", "", 0}, {"q/pal8os2sp.bmp", "", 0},
    {"q/pal8os2v2-16.bmp", "", 0}, {"q/pal8os2v2-40sz.bmp", "", 0},
    {"q/pal8os2v2-sz.bmp", "", 0}, {"q/pal8os2v2.bmp", "", 0},
    {"q/pal8oversizepal.bmp", "", 0}, {"q/pal8rlecut.bmp", "", 0},
    {"q/pal8rletrns.bmp", "", 0}, {"q/rgb16-231.bmp", "", 1}, {"q/rgb16-3103.bmp", "", 1},
    {"q/rgb16faketrns.bmp", "", 1},
    {"q/rgb24jpeg.bmp", "bitmaps holding a JPEG picture are not supported", 0},
    {"q/rgb24largepal.bmp", "", 0}, {"q/rgb24lprof.bmp", "", 0},
    {"q/rgb24png.bmp", "bitmaps holding a PNG picture are not supported", 0},
    {"q/rgb24prof.bmp", "", 0},
    // Its profile swaps red and green; the reference is Pillow's conversion.
    {"q/rgb24prof2.bmp", "", 1},
    {"q/rgb24rle24.bmp", "RLE24-compressed bitmaps are not supported", 0},
    {"q/rgb32-111110.bmp", "", 1}, {"q/rgb32-7187.bmp", "", 1}, {"q/rgb32-xbgr.bmp", "", 0},
    {"q/rgb32fakealpha.bmp", "", 0}, {"q/rgb32h52.bmp", "", 0}, {"q/rgba16-1924.bmp", "", 1},
    {"q/rgba16-4444.bmp", "", 1}, {"q/rgba16-5551.bmp", "", 1}, {"q/rgba32-1.bmp", "", 0},
    {"q/rgba32-1010102.bmp", "", 1}, {"q/rgba32-2.bmp", "", 0}, {"q/rgba32-61754.bmp", "", 1},
    {"q/rgba32-81284.bmp", "", 1}, {"q/rgba32abf.bmp", "", 0}, {"q/rgba32h56.bmp", "", 0},
    {"q/rgba64.bmp", "64 bits per pixel are not supported", 0},

    // Bad files: refused, or read correctly where only a harmless field is off.
    {"b/badbitcount.bmp", "30000 bits per pixel are not supported", 0},
    {"b/badbitssize.bmp", "", 0, "g/pal1.bmp"},
    {"b/baddens1.bmp", "", 0, "g/pal1.bmp"},
    {"b/baddens2.bmp", "", 0, "g/pal1.bmp"},
    {"b/badfilesize.bmp", "", 0, "g/pal1.bmp"},
    {"b/badheadersize.bmp", "unknown header size 66", 0},
    {"b/badpalettesize.bmp", "a palette of 305402420 colours does not fit", 0},
    {"b/badplanes.bmp", "30000 planes, not 1", 0},
    {"b/badrle.bmp", "an RLE run beyond the end of row 0", 0},
    {"b/badrle4.bmp", "an RLE run beyond the end of row 0", 0},
    {"b/badrle4bis.bmp", "an RLE move leaves the picture", 0},
    {"b/badrle4ter.bmp", "an RLE move leaves the picture", 0},
    {"b/badrlebis.bmp", "an RLE move leaves the picture", 0},
    {"b/badrleter.bmp", "an RLE move leaves the picture", 0},
    {"b/badwidth.bmp", "width -127 is not positive", 0},
    {"b/pal8badindex.bmp", "palette index 103 is outside the palette of 101 colours", 0},
    {"b/reallybig.bmp", "height 2000000 is beyond 32768 pixels", 0},
    {"b/rgb16-880.bmp", "", 0},
    {"b/rletopdown.bmp", "an RLE-compressed bitmap cannot be top-down", 0},
    {"b/shortfile.bmp", "pixel data cut short: 1024 bytes needed, 211 in the file", 0},
};

// Every file of the suite's index -> its reference pictures (none for some).
std::map<std::string, std::vector<std::string>> References() {
  std::ifstream index(kSuite + "INDEX.md");
  std::map<std::string, std::vector<std::string>> refs;
  std::string line;
  while (std::getline(index, line)) {
    if (line.rfind("| ", 0) != 0 || line.find(".bmp") == std::string::npos) continue;
    std::vector<std::string> cells;
    std::stringstream row(line.substr(1));
    std::string cell;
    while (std::getline(row, cell, '|')) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    std::vector<std::string>& names = refs[cells[0]];
    std::stringstream listed(cells.back());
    std::string name;
    while (std::getline(listed, name, ',')) {
      name.erase(0, name.find_first_not_of(' '));
      if (!name.empty()) names.push_back(name);
    }
  }
  return refs;
}

// How far a decoded picture is from a reference, or why it cannot match.
std::string Difference(const TDecodedPicture& got, const TDecodedPicture& ref,
                       int tolerance, bool transparent_is_undefined) {
  if (got.Width != ref.Width || got.Height != ref.Height)
    return "size " + std::to_string(ref.Width) + "x" + std::to_string(ref.Height);
  for (std::size_t i = 0; i < got.Pixels.size(); ++i) {
    TColor want = ref.Pixels[i] & 0xFFFFFF;
    if (ref.HasAlpha && (ref.Pixels[i] >> 24) == 0) {
      // A transparent reference pixel is one the file leaves undefined,
      // which must read black; in a picture with alpha its colour is
      // whatever the writer of the reference left there.
      if (!transparent_is_undefined) continue;
      want = clBlack;
    }
    for (int c = 0; c < 3; ++c) {
      const int a = (got.Pixels[i] >> (8 * c)) & 0xFF, b = (want >> (8 * c)) & 0xFF;
      if (std::abs(a - b) > tolerance) {
        std::ostringstream s;
        s << "pixel (" << i % got.Width << ", " << i / got.Width << ") is " << std::hex
          << got.Pixels[i] << ", reference " << want;
        return s.str();
      }
    }
  }
  return "";
}

void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.file; }

class BmpSuite : public testing::TestWithParam<SuiteCase> {};

TEST_P(BmpSuite, ReadsOrRefusesAsExpected) {
  const SuiteCase& c = GetParam();
  const std::string path = kSuite + c.file;
  if (*c.refused) {
    SCOPED_TRACE(std::string("expected refusal: ") + c.refused);
    if (const auto e = RefusalOf<EReadError>([&] { ReadBitmapFile(path); })) {
      EXPECT_EQ(e->FileName, path);
      EXPECT_NE(e->Reason.find(c.refused), std::string::npos) << e->Reason;
    }
    return;
  }
  const TDecodedPicture got = ReadBitmapFile(path);
  ASSERT_EQ(got.Pixels.size(), std::size_t(got.Width) * got.Height);
  for (TColor p : got.Pixels) ASSERT_EQ(p >> 24, 0u) << "not a real colour";

  if (c.same_as) {
    const TDecodedPicture twin = ReadBitmapFile(kSuite + c.same_as);
    EXPECT_EQ(got.Width, twin.Width);
    EXPECT_EQ(got.Pixels, twin.Pixels);
    return;
  }
  static const auto refs = References();
  const auto it = refs.find(c.file);
  ASSERT_NE(it, refs.end()) << "no reference in the index";
  const bool rle = std::string(c.file).find("rle") != std::string::npos;
  std::string why;
  for (const std::string& name : it->second) {
    TInputFile in = TInputFile::Open(kSuite + "reference/" + name);
    const std::string d = Difference(got, ReadPng(in, {.KeepAlpha = true}), c.tolerance, rle);
    if (d.empty()) return;  // matches one of them
    why += name + ": " + d + "; ";
  }
  ADD_FAILURE() << "matches no reference: " << why;
}

std::string SuiteName(const testing::TestParamInfo<SuiteCase>& row) {
  std::string name = row.param.file;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}
INSTANTIATE_TEST_SUITE_P(Files, BmpSuite, testing::ValuesIn(kSuiteCases), SuiteName);

TEST(BmpSuiteIndex, EveryFileOfTheSuiteHasARow) {
  const auto refs = References();
  for (const auto& [file, names] : refs) {
    bool found = false;
    for (const SuiteCase& c : kSuiteCases) found = found || file == c.file;
    EXPECT_TRUE(found) << file;
  }
  EXPECT_EQ(refs.size(), std::size(kSuiteCases));
}

}  // namespace
