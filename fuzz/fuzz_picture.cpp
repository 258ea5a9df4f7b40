// The command line's source path on any bytes: told apart by signature,
// then read by libpng, libjpeg, giflib, libwebp or our bitmap reader, its
// colours made sRGB through its profile or PNG chunks, or refused. Each
// input is read three times: as without options; as a conversion with a
// background and a small panel area would ask for it (alpha kept, JPEG
// shrunk while decoding); and as the top-left placement asks for it, in
// part, which must give the whole read's pixels in the part wherever the
// whole read is accepted.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "codecs/Formats.h"

namespace {

// Small enough that the seeds' JPEGs shrink.
constexpr int kMinWidth = 20, kMinHeight = 14;

void Check(const TDecodedPicture& picture) {
  if (picture.Pixels.size() != std::size_t(picture.Width) * picture.Height)
    std::abort();
  if (picture.HasAlpha) return;
  for (TColor c : picture.Pixels)
    if (c >> 24) std::abort();  // alpha never leaks into a colour
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::optional<TDecodedPicture> whole;
  try {
    TInputFile in = TInputFile::FromMemory({data, size}, "input");
    whole = ReadPicture(in);
    if (whole->HasAlpha) std::abort();  // not asked for
    Check(*whole);
  } catch (const EReadError&) {
  }
  try {
    // At an offset the input's last byte tells: on and off JPEG's blocks,
    // libwebp's 2 x 2 colours and an interlaced row's pass.
    const int left = size ? data[size - 1] % 37 : 0, top = size ? data[size - 1] % 19 : 0;
    const TDecodeHints used{.UsedLeft = left, .UsedTop = top, .UsedWidth = 98, .UsedHeight = 67};
    TInputFile in = TInputFile::FromMemory({data, size}, "input");
    const TDecodedPicture part = ReadPicture(in, used);
    Check(part);
    if (whole) {
      if (part.Width != whole->Width || part.Height != whole->Height) std::abort();
      for (int y = top; y < std::min(top + 67, part.Height); ++y)
        for (int x = left; x < std::min(left + 98, part.Width); ++x) {
          const std::size_t i = std::size_t(y) * std::size_t(part.Width) + std::size_t(x);
          if (part.Pixels[i] != whole->Pixels[i]) std::abort();
        }
    }
  } catch (const EReadError&) {
    if (whole) std::abort();  // a part of a picture read whole is read
  }
  try {
    TInputFile in = TInputFile::FromMemory({data, size}, "input");
    const auto stated = PeekPictureSize(in);
    const TDecodedPicture picture = ReadPicture(
        in,
        {.KeepAlpha = true, .MinWidth = kMinWidth, .MinHeight = kMinHeight});
    Check(picture);
    // Shrinking never goes below the size asked for, nor past the picture.
    if (stated && (std::uint32_t(picture.Width) <
                       std::min<std::uint32_t>(kMinWidth, stated->Width) ||
                   std::uint32_t(picture.Height) <
                       std::min<std::uint32_t>(kMinHeight, stated->Height)))
      std::abort();
  } catch (const EReadError&) {
  }
  return 0;
}
