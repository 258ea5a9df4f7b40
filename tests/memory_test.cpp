// Memory is bounded by the input: no file makes a reader allocate more than
// the picture it returns plus a small constant, whatever its header claims.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>

#include <unistd.h>

#include "codecs/Bmp.h"
#include "codecs/Png.h"
#include "support/BmpBuilder.h"
#include "support/Scratch.h"

// Every allocation of this program through new is counted.
namespace {
std::atomic<std::size_t> current_bytes{0}, peak_bytes{0};
}

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t now = current_bytes += malloc_usable_size(p);
  for (std::size_t peak = peak_bytes; now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  current_bytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kConstant = 1 << 20;  // buffers, tables, messages

// The most that reading path allocated at once beyond what was held before.
std::size_t PeakWhile(const std::function<void()>& action) {
  const std::size_t base = current_bytes;
  peak_bytes = base;
  action();
  return peak_bytes - base;
}

std::string Claiming(int width, int height, std::uint16_t bpp, std::uint32_t compression,
                     std::string pixels) {
  BmpBuilder b;
  b.width = width;
  b.height = height;
  b.bpp = bpp;
  b.compression = compression;
  if (bpp <= 8) b.palette = {0, 0xFFFFFF};
  b.pixels = std::move(pixels);
  return b.Build();
}

TEST(MemoryBound, ValidBitmapNeedsItsPictureAndAConstant) {
  ScratchDir dir;
  WriteFile(dir / "big.bmp", Claiming(1000, 1000, 24, 0, std::string(3000u * 1000, '\x55')));
  std::size_t pixels = 0;
  const std::size_t peak = PeakWhile([&] { pixels = ReadBitmapFile(dir / "big.bmp").Pixels.size(); });
  EXPECT_EQ(pixels, 1000u * 1000);
  EXPECT_LE(peak, pixels * sizeof(TColor) + kConstant);
}

TEST(MemoryBound, ClaimedSizesAreNotAllocatedForShortFiles) {
  ScratchDir dir;
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"5000x5000_24bit_60_bytes", Claiming(5000, 5000, 24, 0, std::string(6, '\0'))},
      {"8000x8000_32bit", Claiming(8000, 8000, 32, 0, std::string(4000, '\0'))},
      {"32768x2048_8bit", Claiming(32768, 2048, 8, 0, std::string(100, '\0'))},
      {"masks_16bit", Claiming(8000, 8000, 16, 0, std::string(100, '\0'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "claim.bmp", c.file);
    const std::size_t peak = PeakWhile([&] { EXPECT_THROW(ReadBitmapFile(dir / "claim.bmp"), EReadError); });
    EXPECT_LE(peak, kConstant);
  }
}

TEST(MemoryBound, RunLengthPictureNeedsOnlyItsOwnSize) {
  // Two bytes legitimately describe a black picture of any size: it costs
  // the picture, nothing more.
  ScratchDir dir;
  WriteFile(dir / "rle.bmp", Claiming(4000, 4000, 8, 1, Bytes({0, 1})));
  const std::size_t peak = PeakWhile([&] { ReadBitmapFile(dir / "rle.bmp"); });
  EXPECT_LE(peak, 4000u * 4000 * sizeof(TColor) + kConstant);
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// libpng allocates with malloc, past the counter: an address-space limit
// in a child process shows what a claim makes it take.
#if !defined(PANELCONV_ASAN)
// A complete, valid PNG header stating width x height, and a few bytes of
// image data: far too few for that size.
std::string TinyPngClaiming(std::uint32_t width, std::uint32_t height) {
  const auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const auto chunk = [&](const std::string& type_and_data) {
    return be32(static_cast<std::uint32_t>(type_and_data.size() - 4)) + type_and_data +
           be32(Crc32(type_and_data));
  };
  return "\x89PNG\r\n\x1a\n" +
         chunk("IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         chunk("IDAT" + std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND");
}

TEST(MemoryBound, ClaimsOfHugePicturesFailCleanlyInASmallAddressSpace) {
  ScratchDir dir;
  WriteFile(dir / "claim.png", TinyPngClaiming(8000, 8000));
  WriteFile(dir / "claim.bmp", Claiming(8000, 8000, 32, 0, std::string(100, '\0')));
  for (const char* name : {"claim.png", "claim.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    const std::string message = InChild([&] {
      LimitAddressSpaceToMore(std::size_t{64} << 20);  // far less than 8000 x 8000
      TInputFile in = TInputFile::Open(path);
      try {
        std::string(name).find(".png") != std::string::npos ? ReadPng(in) : ReadBitmap(in);
      } catch (const std::bad_alloc&) {
        throw std::runtime_error("allocated for the claim");
      }
    });
    EXPECT_NE(message.find("cut short"), std::string::npos) << message;
  }
}
#endif

// ---- What a PNG inflates: the picture, never the text beside it, and no
// more image data than the decoded-size limit allows.

std::string Be32(std::uint32_t v) {
  return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string Chunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<std::uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}
// A zlib stream of Head and then Count bytes of Byte, deflated by hand
// (zlib is the readers' own): one block of fixed Huffman codes, the run as
// back-references of 258 bytes at distance 1, 13 bits each.
std::string Deflated(const std::string& head, std::size_t count, char byte) {
  std::string out = "\x78\x01";
  std::uint32_t bits = 0;
  int used = 0;
  const auto put = [&](std::uint32_t value, int n) {  // LSB first
    bits |= value << used;
    for (used += n; used >= 8; used -= 8, bits >>= 8) out += char(bits & 0xFF);
  };
  const auto code = [&](std::uint32_t value, int n) {  // Huffman codes MSB first
    for (int i = n - 1; i >= 0; --i) put(value >> i & 1, 1);
  };
  const auto literal = [&](unsigned char c) {
    if (c < 144) code(0x30 + c, 8);
    else code(0x190 + (c - 144), 9);
  };
  put(1, 1);  // the last block
  put(1, 2);  // fixed codes
  for (unsigned char c : head) literal(c);
  std::size_t left = count;
  if (left > 0) literal(static_cast<unsigned char>(byte)), --left;
  for (; left >= 258; left -= 258) code(0xC5, 8), code(0, 5);  // 258 bytes back 1
  for (; left > 0; --left) literal(static_cast<unsigned char>(byte));
  code(0, 7);  // end of block
  if (used > 0) put(0, 8 - used);
  std::uint32_t a = 1, b = 0;
  const auto add = [&](unsigned char c) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  };
  for (unsigned char c : head) add(c);
  // Reduced every 5,552 bytes, as zlib's own sums are.
  const auto c = static_cast<unsigned char>(byte);
  for (std::size_t i = 0; i < count; i += 5552) {
    for (std::size_t k = 0; k < std::min<std::size_t>(5552, count - i); ++k) a += c, b += a;
    a %= 65521;
    b %= 65521;
  }
  return out + Be32(b << 16 | a);
}
// A 4 x 4 RGB PNG: Texts zTXt chunks of TextBytes each before its image
// data, whose deflate stream goes on for Extra zero bytes past its rows.
std::string SmallPng(int texts, std::size_t text_bytes, std::size_t extra) {
  std::string rows;
  for (int y = 0; y < 4; ++y) rows += '\0' + std::string(12, char(40 * y));
  std::string png = "\x89PNG\r\n\x1a\n" +
                    Chunk("IHDR", Be32(4) + Be32(4) + std::string("\x08\x02\x00\x00\x00", 5));
  const std::string text = Deflated("", text_bytes, 'a');
  for (int i = 0; i < texts; ++i)
    png += Chunk("zTXt", "Comment" + std::to_string(i) + std::string(2, '\0') + text);
  return png + Chunk("IDAT", Deflated(rows, extra, '\0')) + Chunk("IEND", "");
}

// The most resident memory (VmHWM) grew while Action ran, in a child
// process, or nothing where the peak cannot be reset here.
std::optional<std::size_t> ResidentPeakWhile(const std::function<void()>& action) {
  const auto peak = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) << 10;
    return 0ul;
  };
  const std::string report = InChild([&] {
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    std::ifstream rss("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    rss >> pages >> resident;
    const std::size_t before = resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (peak() > before + (std::size_t{8} << 20)) throw std::runtime_error("no reset");
    action();
    throw std::runtime_error(std::to_string(peak() - std::min(peak(), before)));
  });
  if (report == "no reset") return std::nullopt;
  return std::stoul(report);
}

TEST(PngInflating, TextIsSkippedUninflated) {
  // 300 chunks of a megabyte each, in 300 KiB: libpng kept each inflated.
  ScratchDir dir;
  WriteFile(dir / "texts.png", SmallPng(300, std::size_t{1} << 20, 0));
  const auto grown = ResidentPeakWhile([&] {
    TInputFile in = TInputFile::Open(dir / "texts.png");
    const TDecodedPicture picture = ReadPng(in);
    if (picture.Width != 4 || picture.Pixels[12] != RGB(120, 120, 120))
      throw std::runtime_error("wrong picture");
  });
  if (!grown) GTEST_SKIP() << "the resident peak cannot be reset here";
  EXPECT_LT(*grown, std::size_t{32} << 20);
}

TEST(PngInflating, ImageDataPastTheRowsCountsAgainstTheDecodedLimit) {
  ScratchDir dir;
  const struct {
    std::size_t extra;
    const char* refusal;  // null: read as libpng reads it
  } cases[] = {
      {std::size_t{16} << 20, nullptr},
      {std::size_t{400} << 20,
       "image data goes on past the last row, further than the 256 MiB decoded accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    WriteFile(dir / "extra.png", SmallPng(0, 0, c.extra));
    TInputFile in = TInputFile::Open(dir / "extra.png");
    if (!c.refusal) {
      EXPECT_EQ(ReadPng(in).Pixels[12], RGB(120, 120, 120));
      continue;
    }
    try {
      ReadPng(in);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Reason, c.refusal);
    }
  }
}

}  // namespace
