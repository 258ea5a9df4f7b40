#include "PanelData.h"

#include <cstring>
#include <stdexcept>

#include "base/Refusals.h"

void PanelText::Overflow() {
  throw std::logic_error("panel text: more than one picture appended");
}

void PanelText::Assign(const PanelBytes& bytes) {
  // Straight from the bytes into place, a line at a time: the text is
  // nothing but their spelling.
  char* p = bytes_.data();
  const std::uint8_t* b = bytes.data();
  for (int y = 0; y < PanelHeight; ++y) {
    // Eight bytes a store, each literal's three spare ones overwritten by
    // the next: a third faster than five. The row's last literal is stored
    // alone, so nothing is written past the line.
    for (std::size_t i = 0; i + 1 < PanelRowBytes; ++i, p += ByteLiteralSize)
      std::memcpy(p, panel_detail::kWideLiterals[*b++].data(), 8);
    panel_detail::WriteLiteral(p, *b++);
    p += ByteLiteralSize;
    *p++ = '\r';
    *p++ = '\n';
  }
  pos_ = bytes_.size();
}

PanelBytes PackPanelBytes(std::span<const std::uint32_t> levels) {
  if (levels.size() != std::size_t{PanelWidth} * PanelHeight)
    throw std::invalid_argument("panel bytes: not one colour per panel pixel");
  return PackPanel([&](int x, int y) {
    return levels[std::size_t(y) * PanelWidth + std::size_t(x)];
  });
}

std::vector<std::uint32_t> UnpackPanelBytes(const PanelBytes& bytes) {
  std::vector<std::uint32_t> colours(std::size_t{PanelWidth} * PanelHeight);
  // Six written levels to three bytes, in the order PackedPair packs them.
  for (std::size_t i = 0, n = 0; i < bytes.size(); i += 3, n += 2) {
    unsigned written[6];
    for (std::size_t k = 0; k < 3; ++k) {
      written[2 * k] = bytes[i + k] >> 4u;
      written[2 * k + 1] = bytes[i + k] & 15u;
    }
    for (int p = 0; p < 2; ++p) {
      std::uint32_t colour = 0;
      for (int ch = 0; ch < 3; ++ch)
        colour |= std::uint32_t(TextStoredDigit(written[3 * p + ch])) * 17 << (8 * ch);
      colours[n + std::size_t(p)] = colour;
    }
  }
  return colours;
}

PanelTextError::PanelTextError(int line_, int column_, const std::string& what)
    : std::runtime_error(Sentence<Refusal::DataAtLineColumn>(line_, column_, what)),
      line(line_),
      column(column_) {}

namespace {

std::string Shown(char c) {
  if (c == '\r') return "a carriage return";
  if (c == '\n') return "a line feed";
  if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
    static const char digits[] = "0123456789ABCDEF";
    const auto u = static_cast<unsigned char>(c);
    return std::string("byte 0x") + digits[u >> 4] + digits[u & 15];
  }
  return std::string("'") + c + "'";
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::uint32_t> DecodePanelText(std::string_view text) {
  std::vector<std::uint32_t> colours(std::size_t{PanelWidth} * PanelHeight);
  std::array<int, 6> written{};  // the six levels of the pair being read
  for (std::size_t i = 0; i < PanelTextSize; ++i) {
    const int line = static_cast<int>(i / LineTextSize) + 1;
    const std::size_t offset = i % LineTextSize;
    const int column = static_cast<int>(offset) + 1;
    if (i >= text.size())
      throw PanelTextError(line, column, Sentence<Refusal::TextEndsEarly>());
    const char c = text[i];
    const auto expect = [&](char want, const char* what) {
      if (c != want) throw PanelTextError(line, column, Sentence<Refusal::ExpectedFound>(what, Shown(c)));
    };
    if (offset == LineTextSize - 2) {
      expect('\r', "a carriage return");
      continue;
    }
    if (offset == LineTextSize - 1) {
      expect('\n', "a line feed");
      continue;
    }
    switch (offset % ByteLiteralSize) {
      case 0: expect('0', "'0'"); break;
      case 1: expect('x', "'x'"); break;
      case 4: expect(',', "','"); break;
      default: {
        const int v = DigitValue(c);
        if (v < 0)
          throw PanelTextError(line, column, Sentence<Refusal::ExpectedHexDigit>(Shown(c)));
        const std::size_t in_pair = offset % PairTextSize;  // 2, 3, 7, 8, 12, 13
        written[in_pair / 5 * 2 + (in_pair % 5 - 2)] = v;
        if (in_pair == PairTextSize - 2) {
          // Both pixels of the pair are complete: Wr Wg Wb of A, then of B.
          const std::size_t y = i / LineTextSize;
          const std::size_t x = offset / PairTextSize * 2;
          for (int p = 0; p < 2; ++p) {
            std::uint32_t colour = 0;
            for (int ch = 0; ch < 3; ++ch)
              colour |= std::uint32_t(TextStoredDigit(written[3 * p + ch])) * 17 << (8 * ch);
            colours[y * PanelWidth + x + p] = colour;
          }
        }
      }
    }
  }
  if (text.size() > PanelTextSize)
    throw PanelTextError(PanelHeight + 1, 1, Sentence<Refusal::TextAfterLastLine>());
  return colours;
}
