// What a picture's colour numbers mean, made sRGB: the panel shows numbers
// as they are, which is right only for sRGB. One place for every format:
// each reader only extracts its file's description (TColourDescription),
// and this converts through LittleCMS where the description is not sRGB's.
#pragma once

#include <cstdint>

#include "Picture.h"
#include "base/Limits.h"
#include "base/Refusals.h"

/// The largest embedded colour profile read, as stored (uncompressed).
inline constexpr std::uint32_t MaxProfileBytes = limit::ProfileBytes;

/// The start of every refusal of a profile that cannot be read.
inline constexpr const char* UnreadableProfile =
    SentenceOf(Refusal::ProfileUnreadable).data();

/// Makes Picture's colours sRGB as its description tells, with relative
/// colorimetric intent, and alpha (bits 24-31) carried through unchanged.
/// Taken as they are, byte for byte: untagged pictures, PNG's sRGB chunk,
/// a gAMA of 45455 (+-50) with cHRM absent or sRGB's (+-0.001), and an
/// RGB or grey ICC profile whose colorants, white point and curves are
/// sRGB's. A CMYK JPEG's inks (Colour.Inks) go through their CMYK profile,
/// and become colours without alpha. Raises EReadError naming Name for a
/// profile that cannot be read, describes no RGB, grey or CMYK colours, or
/// is for CMYK where the picture is not (or the other way round).
void ConvertToSrgb(TDecodedPicture& Picture, const String& Name);
