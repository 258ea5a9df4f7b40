// The panel's pixel format and the text in which its bytes are handed to
// firmware. Pure computation on colour values: no pictures, windows or files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Panel geometry: the converted area of every source picture.
inline constexpr int PanelWidth = 98;
inline constexpr int PanelHeight = 67;

// Keeps the upper 4 bits of each channel of a 0x00BBGGRR colour; truncates,
// never rounds, and drops bits 24-31.
inline constexpr std::uint32_t QuantiseMask = 0xF0F0F0;

inline constexpr std::size_t ByteLiteralSize = 5;  // "0xHL,"
inline constexpr std::size_t PairTextSize = 3 * ByteLiteralSize;
inline constexpr std::size_t RowEndSize = 2;  // CR LF
inline constexpr std::size_t LineTextSize =
    PanelWidth / 2 * PairTextSize + RowEndSize;  // 737
inline constexpr std::size_t PanelTextSize =
    PanelHeight * LineTextSize;  // 49,379

static_assert(PanelWidth % 2 == 0, "pixels are packed in pairs");
static_assert(PanelTextSize == 49379);

/// The character for a 4-bit value: '0'..'9', then upper-case 'A'..'F'.
constexpr char HexDigit(std::uint8_t v) {
  return static_cast<char>(v <= 9 ? v + 0x30 : v + 0x37);
}

/// A channel's level 0-15 (channel 0 red, 1 green, 2 blue).
constexpr std::uint8_t ChannelLevel(std::uint32_t colour, int channel) {
  return static_cast<std::uint8_t>((colour >> (8 * channel + 4)) & 0xF);
}

/// The digit the panel data stores for a channel's level: 15 minus it
/// (white is 0, black 15). Its own inverse: the level a stored digit
/// stands for is TextStoredDigit(digit).
constexpr unsigned TextStoredDigit(unsigned level) { return 15 - level; }

inline constexpr std::size_t PanelRowBytes = PanelWidth / 2 * 3;  // 147
inline constexpr std::size_t PanelBytesSize =
    PanelHeight * PanelRowBytes;  // 9,849
static_assert(PanelBytesSize * ByteLiteralSize + PanelHeight * RowEndSize ==
              PanelTextSize);

/// The bytes of one picture, exactly as the text's literals spell them. Every
/// form panel data is handed out in (text, C source, binary) is written from
/// them, and reading any form back gives them again.
using PanelBytes = std::array<std::uint8_t, PanelBytesSize>;

/// The three bytes of the pixel pair (A, B): each channel's stored digit
/// (TextStoredDigit; red, green, blue of A, then of B), two to a byte,
/// high nibble first. Bits 24-31 and the lower nibbles do not count.
constexpr std::array<std::uint8_t, 3> PackedPair(std::uint32_t a,
                                                 std::uint32_t b) {
  const auto w = [](std::uint32_t colour, int channel) {
    return TextStoredDigit(ChannelLevel(colour, channel));
  };
  return {static_cast<std::uint8_t>(w(a, 0) << 4 | w(a, 1)),
          static_cast<std::uint8_t>(w(a, 2) << 4 | w(b, 0)),
          static_cast<std::uint8_t>(w(b, 1) << 4 | w(b, 2))};
}

/// Packs the panel from pixel_at(x, y), called once per pixel in scan order
/// (row by row from the top, left to right): the one packing of levels into
/// bytes, whoever chose the levels.
template <class PixelAt>
PanelBytes PackPanel(PixelAt&& pixel_at) {
  PanelBytes bytes;
  std::uint8_t* out = bytes.data();
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; x += 2) {
      const std::uint32_t a = pixel_at(x, y);
      const std::uint32_t b = pixel_at(x + 1, y);
      const std::array<std::uint8_t, 3> pair = PackedPair(a, b);
      *out++ = pair[0], *out++ = pair[1], *out++ = pair[2];
    }
  return bytes;
}

/// The bytes of an area of PanelWidth x PanelHeight levels (scan order; each
/// channel's level in its upper nibble, as the quantisers write it). Throws
/// std::invalid_argument for an area of another size.
PanelBytes PackPanelBytes(std::span<const std::uint32_t> levels);

/// The colours bytes stand for: each channel level k as k x 17, so that
/// quantising gives the level back; as DecodePanelText reads the text.
std::vector<std::uint32_t> UnpackPanelBytes(const PanelBytes& bytes);

/// The panel data text of one picture, in a fixed buffer of exactly
/// PanelTextSize bytes: 67 lines of 147 literals "0xHL,", each line CR LF.
/// Written from the panel's bytes (Assign), or pair by pair.
class PanelText {
 public:
  /// The whole text of BYTES, replacing whatever was written.
  void Assign(const PanelBytes& bytes);

  /// Moves the write position back to the first byte.
  void Rewind() { pos_ = 0; }

  /// Appends the 15 characters of the pixel pair (A, B) of one row.
  inline void AppendPair(std::uint32_t a, std::uint32_t b);

  /// Appends the CR LF that ends a line.
  inline void EndRow();

  /// True when every byte of the buffer has been written.
  bool Complete() const { return pos_ == bytes_.size(); }

  /// The bytes written so far (the whole text once Complete()).
  std::string_view View() const { return {bytes_.data(), pos_}; }

 private:
  // The next n bytes to write; throws when the text is already complete.
  char* Reserve(std::size_t n) {
    // The buffer has room for exactly one picture; a caller that appends
    // more has a broken loop, and silently writing past it would be worse.
    if (n > bytes_.size() - pos_) [[unlikely]] Overflow();
    char* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }
  [[noreturn]] static void Overflow();

  std::array<char, PanelTextSize> bytes_;  // not cleared: every byte is written
  std::size_t pos_ = 0;
};

namespace panel_detail {
// The literal "0xHL," of every byte, looked up rather than computed: a text
// is 9,849 of them.
inline constexpr std::array<std::array<char, ByteLiteralSize>, 256> kLiterals = [] {
  std::array<std::array<char, ByteLiteralSize>, 256> literals{};
  for (int b = 0; b < 256; ++b)
    literals[b] = {'0', 'x', HexDigit(static_cast<std::uint8_t>(b >> 4)),
                   HexDigit(static_cast<std::uint8_t>(b & 15)), ','};
  return literals;
}();
// The same, padded to eight bytes for whole-word stores.
inline constexpr std::array<std::array<char, 8>, 256> kWideLiterals = [] {
  std::array<std::array<char, 8>, 256> literals{};
  for (int b = 0; b < 256; ++b)
    for (std::size_t i = 0; i < ByteLiteralSize; ++i) literals[b][i] = kLiterals[b][i];
  return literals;
}();
// Writes the literal of byte B at P.
inline void WriteLiteral(char* p, std::uint8_t b) {
  std::memcpy(p, kLiterals[b].data(), ByteLiteralSize);
}
}  // namespace panel_detail

void PanelText::AppendPair(std::uint32_t a, std::uint32_t b) {
  char* p = Reserve(PairTextSize);
  const std::array<std::uint8_t, 3> pair = PackedPair(a, b);
  for (int i = 0; i < 3; ++i)
    panel_detail::WriteLiteral(p + i * ByteLiteralSize, pair[i]);
}

void PanelText::EndRow() {
  char* p = Reserve(RowEndSize);
  p[0] = '\r';
  p[1] = '\n';
}

/// Builds the whole text from pixel_at(x, y), called once per pixel in scan
/// order: packed into the panel's bytes, and the text written from them.
template <class PixelAt>
void EncodePanel(PanelText& text, PixelAt&& pixel_at) {
  text.Assign(PackPanel(pixel_at));
}

/// A text that is not exactly a panel data text; line and column count from 1.
class PanelTextError : public std::runtime_error {
 public:
  PanelTextError(int line, int column, const std::string& what);
  int line, column;
};

/// Reads a panel data text back into PanelWidth x PanelHeight colours, row by
/// row from the top, each channel level x 17 (so that quantising gives the
/// level back). Accepts exactly what PanelText writes and nothing else.
std::vector<std::uint32_t> DecodePanelText(std::string_view text);
