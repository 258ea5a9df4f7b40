// The colour type of the platform, shared by the picture readers, the
// drawing surfaces and the windows, and the rectangle of a picture's pixels
// they tell each other about.
#pragma once

#include <cstdint>

/// A rectangle of a picture's pixels, [x0, x1) x [y0, y1); empty where
/// x0 >= x1 or y0 >= y1.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  std::int64_t Area() const {
    return Empty() ? 0 : std::int64_t{x1 - x0} * (y1 - y0);
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// 0x00BBGGRR: red in bits 0-7, green 8-15, blue 16-23; bits 24-31 are zero
// for every real colour.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
// What reading a pixel outside the picture gives: no real colour has it.
inline constexpr TColor clInvalid = 0xFFFFFFFF;

/// The colour of 8-bit red, green and blue.
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor{r} | TColor{g} << 8 | TColor{b} << 16;
}
/// The red channel of a colour.
constexpr std::uint8_t GetRValue(TColor c) { return c & 0xFF; }
/// The green channel of a colour.
constexpr std::uint8_t GetGValue(TColor c) { return (c >> 8) & 0xFF; }
/// The blue channel of a colour.
constexpr std::uint8_t GetBValue(TColor c) { return (c >> 16) & 0xFF; }
