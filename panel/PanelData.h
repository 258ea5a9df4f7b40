// The panel's pixel format and the text in which its bytes are handed to
// firmware. Pure computation on colour values: no pictures, windows or files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Panel geometry: the converted area of every source picture.
inline constexpr int PanelWidth = 98;
inline constexpr int PanelHeight = 67;

// Preview geometry: each panel pixel owns a 4 x 5 cell of the preview, of
// which the top-left 3 x 4 dot is painted; the rest stays black as a gap.
inline constexpr int PreviewCellWidth = 4;
inline constexpr int PreviewCellHeight = 5;
inline constexpr int PreviewDotWidth = 3;
inline constexpr int PreviewDotHeight = 4;
inline constexpr int PreviewWidth = PanelWidth * PreviewCellWidth;     // 392
inline constexpr int PreviewHeight = PanelHeight * PreviewCellHeight;  // 335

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

/// The colour with only the bits the panel shows: colour AND QuantiseMask.
constexpr std::uint32_t Quantise(std::uint32_t colour) {
  return colour & QuantiseMask;
}

/// A channel's level 0-15 (channel 0 red, 1 green, 2 blue).
constexpr std::uint8_t ChannelLevel(std::uint32_t colour, int channel) {
  return static_cast<std::uint8_t>((colour >> (8 * channel + 4)) & 0xF);
}

/// What the panel stores for a level: 15 minus it (white is 0, black 15).
constexpr std::uint8_t WrittenLevel(std::uint32_t colour, int channel) {
  return static_cast<std::uint8_t>(15 - ChannelLevel(colour, channel));
}

/// The panel data text of one picture, built front to back in a fixed buffer
/// of exactly PanelTextSize bytes: 67 lines of 49 pairs, each line CR LF.
class PanelText {
 public:
  /// Moves the write position back to the first byte.
  void Rewind() { pos_ = 0; }

  /// Appends the 15 characters of the pixel pair (A, B) of one row.
  void AppendPair(std::uint32_t a, std::uint32_t b);

  /// Appends the CR LF that ends a line.
  void EndRow();

  /// True when every byte of the buffer has been written.
  bool Complete() const { return pos_ == bytes_.size(); }

  /// The bytes written so far (the whole text once Complete()).
  std::string_view View() const { return {bytes_.data(), pos_}; }

 private:
  char* Reserve(std::size_t n);  // the next n bytes, or throws

  std::array<char, PanelTextSize> bytes_;  // not cleared: every byte is written
  std::size_t pos_ = 0;
};

/// Builds the whole text from pixel_at(x, y), called once per pixel in scan
/// order: row by row from the top, left to right.
template <class PixelAt>
void EncodePanel(PanelText& text, PixelAt&& pixel_at) {
  text.Rewind();
  for (int y = 0; y < PanelHeight; ++y) {
    for (int x = 0; x < PanelWidth; x += 2) {
      const std::uint32_t a = pixel_at(x, y);
      const std::uint32_t b = pixel_at(x + 1, y);
      text.AppendPair(a, b);
    }
    text.EndRow();
  }
}
