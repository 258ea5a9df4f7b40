// A source read and converted as the options want it, and its preview.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/InputFile.h"
#include "codecs/Picture.h"
#include "conversion/PanelPass.h"
#include "conversion/Preview.h"

/// A picture read as the options want it: only the alpha they composite,
/// and no more pixels than they use, where the reader can shrink.
TDecodedPicture ReadSource(TInputFile& in, const PanelOptions& options);

/// The frames of a picture, read as the options want them.
std::unique_ptr<TPictureFrames> OpenFrames(TInputFile& in, const PanelOptions& options);

/// The dots of a preview, PreviewWidth x PreviewHeight colours row by row,
/// black where no dot is painted.
using PreviewDots = std::vector<std::uint32_t>;

/// A preview with no dot painted yet.
PreviewDots BlankPreview();

/// The pass over the picture placed and with its levels chosen: the
/// panel's bytes, and the dots into PREVIEW unless it is empty. With the
/// default options the window's bytes and dots.
PanelBytes Convert(const TDecodedPicture& picture, const PanelOptions& options,
                   std::span<std::uint32_t> preview = {});

/// Writes the preview as a PNG to FILE, - being standard output.
void WritePreview(const String& file, const PreviewDots& preview);
