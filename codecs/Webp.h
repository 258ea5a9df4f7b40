// WebP pictures in, through libwebp: lossy, lossless, with alpha, and the
// first frame of an animation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "Picture.h"
#include "base/InputFile.h"

/// True when Bytes begin as every WebP file does: "RIFF", a length, "WEBP".
bool IsWebpSignature(std::span<const std::uint8_t> Bytes);

/// Reads a WebP picture: a still one whole; of an animation, the first
/// frame on its canvas, transparent outside the frame (as libwebp's
/// animation decoder gives it). Alpha goes to bits 24-31 with
/// Hints.KeepAlpha (HasAlpha), and is dropped without. An ICCP chunk goes
/// to Colour.Icc as stored, for ReadPicture to convert; one beyond
/// MaxProfileBytes, or empty, is refused. Only the chunks up to the first
/// frame are read; a file shorter than its RIFF header states is refused.
/// Of a still picture with a part used (Hints.UsedWidth x UsedHeight, a
/// crop's), only that part and a margin are decoded: the pixels used are
/// the whole decode's, the rest black, and the bitstream past the part is
/// not looked at. Raises EReadError.
TDecodedPicture ReadWebp(TInputFile& In, const TDecodeHints& Hints);

/// The canvas size the first chunk states, without consuming anything;
/// none where there is no such chunk.
std::optional<TPictureSize> PeekWebpSize(TInputFile& In);

/// The memory decoding takes beyond the picture, as the header tells: the
/// first frame's data, and libwebp's own picture of a lossless frame.
std::uint64_t WebpBufferBytes(TInputFile& In);

/// True when the extended header's flags say the file is an animation,
/// without consuming anything.
bool IsAnimatedWebp(TInputFile& In);

/// An animated WebP's frames, composited one at a time on its canvas by
/// libwebp's animation decoder (frame offsets, blending, disposal to the
/// background, which leaves the canvas transparent there) and made sRGB by
/// its ICC profile. With Hints.KeepAlpha every frame has alpha (HasAlpha)
/// where any transparency can appear; without it alpha is dropped. The
/// whole file is read, as the decoder reads from memory; the frames are
/// counted and measured, and the animation bounded (CheckAnimationBounds),
/// before a canvas is allocated. A still WebP, or an animation of one
/// frame, is ReadWebp's picture. Raises EReadError.
std::unique_ptr<TPictureFrames> OpenWebpFrames(TInputFile& In,
                                               const TDecodeHints& Hints);
