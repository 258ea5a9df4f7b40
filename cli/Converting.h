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
#include "Options.h"

/// A picture read as the options want it: only the alpha they composite,
/// and no more pixels than they use, where the reader can shrink. PROBE is
/// ProbePicture's of IN, so that a source is probed once.
TDecodedPicture ReadSource(TInputFile& in, const TPictureProbe& probe,
                           const PanelOptions& options);
/// The same, probing IN first.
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

/// What is told and checked of one picture or frame as it is converted:
/// --report's line, --error-map's picture and --max-error.
struct Watch {
  String name;             // the source as given
  long frame = -1;         // its frame's number, or -1 for a picture
  String error_map;        // the error map's file, or empty for none
  FrameMemory* frames = nullptr;  // the frame before, for an animation
  /// Where the report's lines go; null: straight to standard error.
  std::vector<String>* lines = nullptr;
};

/// Convert, for the command line's options: with --frames, still areas kept
/// from WATCH's frame before; with --report, --error-map or --max-error,
/// the visible error told, painted and checked. Raises EReadError naming
/// the picture (NAME#FRAME for a frame) and its figure when the mean is
/// above --max-error, and EWriteError for an error map not written.
PanelBytes Convert(const TDecodedPicture& picture, const Options& o,
                   std::span<std::uint32_t> preview, const Watch& watch);

/// The file of frame INDEX's error map, as frames' files are named.
String FrameErrorMap(const Options& o, std::size_t index);

/// Writes the preview as a PNG to FILE, - being standard output.
void WritePreview(const String& file, const PreviewDots& preview);
