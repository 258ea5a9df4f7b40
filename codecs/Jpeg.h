// JPEG pictures in, through libjpeg-turbo, decoded as browsers decode them
// and turned as their EXIF orientation says.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "Picture.h"
#include "base/InputFile.h"

/// True when Bytes begin as every JPEG file does: FF D8 FF.
bool IsJpegSignature(std::span<const std::uint8_t> Bytes);

/// Reads a JPEG picture (baseline, progressive or arithmetic-coded; grey,
/// YCbCr, RGB, CMYK or YCCK) as colours, turned as its EXIF orientation
/// says. With a smallest useful size in Hints (in the turned picture's
/// directions) it shrinks by 1/2, 1/4 or 1/8 while decoding, never below
/// that size. An embedded ICC profile (APP2) goes to Colour.Icc as stored,
/// for ReadPicture to convert; pieces that make no whole profile, and a
/// profile beyond MaxProfileBytes, are refused. A CMYK or YCCK picture
/// with a profile is given as its inks (Colour.Inks) for that conversion,
/// one without as RGB. A file cut short or with damaged data is refused.
/// Raises EReadError.
TDecodedPicture ReadJpeg(TInputFile& In, const TDecodeHints& Hints);

/// ReadJpeg of a file ProbeJpeg has probed (nothing read since): its walk
/// of the markers is not made again.
TDecodedPicture ReadProbedJpeg(TInputFile& In, const TPictureProbe& Probe,
                               const TDecodeHints& Hints);

/// Fills Probe's Size (as shown, after its EXIF orientation) and
/// BufferBytes (a progressive or multi-scan file holds every coefficient
/// until its last scan) from one walk of the markers up to the first scan,
/// without consuming anything; no size where the header cannot be found
/// (in a stream, within its first 64 KiB).
void ProbeJpeg(TInputFile& In, TPictureProbe& Probe);
