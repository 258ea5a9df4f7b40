// PNG pictures in and out, through libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Picture.h"
#include "base/InputFile.h"

/// True when Bytes begin with the 8-byte signature of every PNG file.
bool IsPngSignature(std::span<const std::uint8_t> Bytes);

/// Reads a PNG picture as colours: 16-bit channels keep their upper 8 bits,
/// palettes and grey become RGB. Alpha (an alpha channel or tRNS) is kept in
/// bits 24-31 with HasAlpha where the hints ask for it, and dropped
/// otherwise. The colour chunks (iCCP, sRGB, gAMA, cHRM) fill Colour, the
/// numbers left as stored. The same limits as for every picture; a file too
/// short for the size it states is refused before the picture is allocated.
/// With a part used (Hints.UsedHeight, a crop's), the rows are read down to
/// the part's last row (of an interlaced picture, its last pass is) and no
/// further: the rows below are black, and damage there goes unseen, as in a
/// file cut there. Raises EReadError.
TDecodedPicture ReadPng(TInputFile& In, const TDecodeHints& Hints = {});

/// The size a PNG's IHDR chunk states, from the first bytes of In and
/// without consuming them; none where there is no such header.
std::optional<TPictureSize> PeekPngSize(TInputFile& In);

/// Writes Width x Height colours (row by row from the top) as an 8-bit RGB
/// PNG, replacing FileName only once it is complete. Raises EWriteError.
void WritePng(const String& FileName, const TColor* Pixels, int Width,
              int Height);

/// An animated PNG (APNG) of Width x Height RGB frames, made a frame at a
/// time so that no more than one frame is held: libpng compresses each
/// frame, and its image data is wrapped in APNG's chunks, which libpng
/// cannot write itself. Every frame covers the whole picture.
class TApngWriter {
 public:
  /// Name is for messages. Throws std::invalid_argument for no pixels or
  /// no frames.
  TApngWriter(String Name, int Width, int Height, std::size_t Frames);

  /// The next frame's chunks, shown for DelayMs; the first frame's come
  /// after the signature and the header. Raises EWriteError naming the file
  /// where libpng fails.
  std::string Frame(const TColor* Pixels, std::uint32_t DelayMs);
  /// The end of the file; throws std::logic_error unless every frame has
  /// been written.
  std::string Tail() const;

 private:
  String name_;
  int width_, height_;
  std::size_t frames_, written_ = 0;
  std::uint32_t sequence_ = 0;  // of fcTL and fdAT chunks, from 0
};
