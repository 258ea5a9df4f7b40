// Small bitmap files built byte by byte, for tests that need exactly one
// unusual field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BmpBuilder {
  std::int32_t width = 1, height = 1;
  std::uint16_t planes = 1, bpp = 24;
  std::uint32_t compression = 0;
  std::uint32_t header_size = 40;
  std::uint32_t colours_used = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB, written B G R 0
  std::vector<std::uint32_t> masks;    // after a 40-byte header
  std::string pixels;                  // the pixel data as stored

  std::string Build() const {
    std::string h;
    auto u16 = [&](std::uint32_t v) { h += char(v & 0xFF), h += char(v >> 8 & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const std::uint32_t offset = 14 + header_size + 4 * static_cast<std::uint32_t>(masks.size()) +
                                 4 * static_cast<std::uint32_t>(palette.size());
    h += "BM";
    u32(offset + static_cast<std::uint32_t>(pixels.size()));
    u32(0);
    u32(offset);
    u32(header_size);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(planes);
    u16(bpp);
    u32(compression);
    u32(static_cast<std::uint32_t>(pixels.size()));
    u32(2835), u32(2835);
    u32(colours_used);
    u32(0);
    while (h.size() < 14 + header_size) h += '\0';
    for (auto m : masks) u32(m);
    for (auto c : palette) u32(c);
    return h + pixels;
  }
};

// Bytes from a list of numbers: Bytes({0x00, 0x01}).
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}
