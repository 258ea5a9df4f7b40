// The picture every layer hands on: what a reader decodes, and what the
// panel area is prepared from. Plain data, standard C++ only, so that the
// readers and the preparing step below them share it without knowing of
// each other.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/UITypes.h"

/// A picture's size in pixels: as a header states it (up to 2^32 - 1 on a
/// side, before any reader has refused it) or as a picture has it. Signed
/// and wide, so that sums and products of sides neither wrap nor change
/// sign.
struct TPictureSize {
  std::int64_t Width = 0, Height = 0;
  friend bool operator==(const TPictureSize&, const TPictureSize&) = default;
};

/// What a CMYK JPEG's pixels hold until ConvertToSrgb makes them colours
/// through their profile: each pixel's inks as stored, cyan in bits 0-7,
/// magenta 8-15, yellow 16-23 and black 24-31.
enum class TInks : std::uint8_t {
  /// Colours, as in every other picture.
  None,
  /// Inks as amounts: 0 is none.
  Cmyk,
  /// Inks inverted, as Photoshop stores them under Adobe's APP14 marker:
  /// 255 is none.
  AdobeCmyk,
};

/// What a file says its colour numbers mean, as its reader found it; all
/// empty for an untagged picture, whose numbers are taken as sRGB.
struct TColourDescription {
  /// An embedded ICC profile, as stored.
  std::vector<std::uint8_t> Icc;
  /// PNG's sRGB chunk: the numbers are sRGB.
  bool Srgb = false;
  /// PNG's gAMA: the encoding gamma, in units of 1/100,000.
  std::optional<std::uint32_t> Gamma;
  /// PNG's cHRM: white point, red, green and blue as x, y pairs, in units
  /// of 1/100,000.
  std::optional<std::array<std::uint32_t, 8>> Chromaticities;
  /// Not None only where Icc holds a profile: the pixels are then inks,
  /// which only a CMYK profile converts (any other is refused).
  TInks Inks = TInks::None;
};

/// A decoded picture: Width x Height pixels row by row from the top, each
/// 0xAABBGGRR. Without alpha, bits 24-31 are zero, so that every pixel is a
/// real TColor; with HasAlpha they hold the pixel's alpha. Straight from a
/// reader, a CMYK JPEG's pixels may be inks instead (Colour.Inks).
struct TDecodedPicture {
  int Width = 0, Height = 0;
  std::vector<TColor> Pixels;  // row by row from the top
  bool HasAlpha = false;       // bits 24-31 are alpha
  TColourDescription Colour;
  /// Decoded shrunk (JPEG's DCT scaling): each pixel stands for Scale x
  /// Scale of the source's own, of which there are Full as shown (each side
  /// of Full divided by Scale, rounded up, is Width x Height). Placement is
  /// computed in the source's own pixels, so that a picture lands where it
  /// would at full size. 1 and 0 x 0 for a picture decoded at its own size.
  int Scale = 1;
  TPictureSize Full{};
};
