#include "PanelCompress.h"

#include <cstring>

#include "base/Refusals.h"
#include "panel/decoder/panelconv_decode.h"
#include "panel/decoder/panelconv_decode_c.h"
#include "panel/decoder/panelconv_decode_h.h"

namespace {

constexpr std::size_t kPairs = PanelRowBytes / 3;  // 49 a row
constexpr std::uint8_t kLiteral = 0x00, kRun = 0x40, kKeep = 0x80;

bool SamePair(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

namespace {

constexpr PanelCompressionRow kCompressionRows[] = {
    {PanelCompression::Rle, "rle",
     "runs of pixel pairs and pairs kept from the row above, decoded a row at a time"},
};

}  // namespace

const std::span<const PanelCompressionRow> PanelCompressionTable = kCompressionRows;

std::optional<PanelCompression> PanelCompressionNamed(std::string_view name) {
  for (const PanelCompressionRow& row : PanelCompressionTable)
    if (row.name == name) return row.compression;
  return std::nullopt;
}

std::vector<std::uint8_t> PanelRleOf(const PanelBytes& bytes) {
  std::vector<std::uint8_t> out{1};
  for (std::size_t y = 0; y < PanelHeight; ++y) {
    const std::uint8_t* row = bytes.data() + y * PanelRowBytes;
    const std::uint8_t* above = y ? row - PanelRowBytes : nullptr;
    // Pairs from J on: kept from the row above, or repeating.
    const auto kept = [&](std::size_t j) {
      std::size_t n = 0;
      while (above && j + n < kPairs && SamePair(row + 3 * (j + n), above + 3 * (j + n))) ++n;
      return n;
    };
    const auto run = [&](std::size_t j) {
      std::size_t n = 1;
      while (j + n < kPairs && SamePair(row + 3 * (j + n), row + 3 * j)) ++n;
      return n;
    };
    std::size_t j = 0;
    while (j < kPairs) {
      if (const std::size_t k = kept(j); k > 0) {
        out.push_back(static_cast<std::uint8_t>(kKeep | (k - 1)));
        j += k;
      } else if (const std::size_t r = run(j); r > 1) {
        out.push_back(static_cast<std::uint8_t>(kRun | (r - 1)));
        out.insert(out.end(), row + 3 * j, row + 3 * j + 3);
        j += r;
      } else {
        // Pairs as they are, up to where keeping or a run pays.
        std::size_t n = 1;
        while (j + n < kPairs && kept(j + n) == 0 && run(j + n) == 1) ++n;
        out.push_back(static_cast<std::uint8_t>(kLiteral | (n - 1)));
        out.insert(out.end(), row + 3 * j, row + 3 * (j + n));
        j += n;
      }
    }
  }
  if (out.size() <= PanelBytesSize) return out;
  std::vector<std::uint8_t> raw{0};
  raw.insert(raw.end(), bytes.begin(), bytes.end());
  return raw;
}

bool PanelRleLike(std::string_view data) {
  return !data.empty() && data.size() != PanelBytesSize &&
         (data[0] == '\0' || data[0] == '\1');
}

PanelBytes PanelBytesOfRle(std::string_view data) {
  const auto* begin = reinterpret_cast<const unsigned char*>(data.data());
  panelconv_decoder d;
  PanelBytes bytes{};
  const auto offset = [&] { return static_cast<std::size_t>(d.next - begin); };
  if (panelconv_decode_begin(&d, begin, data.size()) != 0)
    throw PanelDataError(data.empty() ? 0 : 1, Sentence<Refusal::RleBadStart>(PanelBytesSize));
  unsigned char row[PanelRowBytes] = {};
  for (std::size_t y = 0; y < PanelHeight; ++y) {
    if (panelconv_decode_row(&d, row) != 0)
      throw PanelDataError(std::min(offset(), data.size()), Sentence<Refusal::RleBadRow>(y + 1));
    std::memcpy(bytes.data() + y * PanelRowBytes, row, PanelRowBytes);
  }
  if (panelconv_decode_end(&d) != 0)
    throw PanelDataError(offset(), Sentence<Refusal::RleGoesOn>());
  return bytes;
}

std::string_view PanelDecoderHeader() { return PanelDecoderHeaderText; }
std::string_view PanelDecoderSource() { return PanelDecoderSourceText; }
