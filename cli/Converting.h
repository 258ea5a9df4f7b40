// A source read and converted as the options want it, and its preview.
#pragma once

#include <memory>

#include "base/InputFile.h"
#include "codecs/Picture.h"
#include "conversion/PanelPass.h"
#include "conversion/Preview.h"

/// A picture read as the options want it: only the alpha they composite,
/// and no more pixels than they use, where the reader can shrink.
TDecodedPicture ReadSource(TInputFile& in, const PanelOptions& options);

/// The frames of a picture, read as the options want them.
std::unique_ptr<TPictureFrames> OpenFrames(TInputFile& in, const PanelOptions& options);

/// The window's pass over the picture placed and with its levels chosen:
/// the same dots, and with the default options the same text. The preview
/// only WITH_PREVIEW.
std::unique_ptr<TBitmap> Convert(const TDecodedPicture& picture, const PanelOptions& options,
                                 bool with_preview, PanelText& text);

/// Writes the preview as a PNG to FILE, - being standard output.
void WritePreview(const String& file, const TBitmap& preview);
