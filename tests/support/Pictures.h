// Pictures made in a test from colours of its own, as a reader would give
// them: no colour description, decoded at their own size.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/Picture.h"

inline TDecodedPicture PictureOf(int width, int height, std::vector<std::uint32_t> pixels,
                                 bool has_alpha = false) {
  TDecodedPicture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Pixels = std::move(pixels);
  picture.HasAlpha = has_alpha;
  return picture;
}
