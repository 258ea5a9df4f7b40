// One picture's way from decoded pixels to panel data, as the command line
// and the web page both take it: placed on the panel area, its levels
// chosen, then through the window's own Convert pass. The same options give
// the same bytes in every face of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Placements.h"
#include "Prepare.h"
#include "codecs/Picture.h"
#include "panel/PanelData.h"
#include "panel/PanelFormats.h"
#include "panel/Quantise.h"
#include "vcl/Graphics.h"

/// Everything that decides a picture's panel data. The defaults (crop at
/// 0,0, no background, cut) are the window's conversion.
struct PanelOptions {
  PrepareOptions prepare;
  LevelMode levels = LevelMode::Cut;
};

/// What one pass gives: the area before and after the levels are chosen,
/// and the bytes the chosen levels encode.
struct PanelPass {
  std::vector<std::uint32_t> prepared;  // PreparePanelArea's colours
  std::vector<std::uint32_t> chosen;    // each channel level k as k << 4
  PanelBytes bytes;
};

/// A decoded picture as the pass borrows it.
SourcePicture SourceOf(const TDecodedPicture& picture);

/// What a reader may do for these options with a picture of SIZE (none:
/// not known before reading): keep alpha only where a background is given
/// to composite it over, and shrink while decoding no further than
/// SmallestUsefulSize. Raises PrepareOptionError for bad options.
TDecodeHints DecodeHintsFor(std::optional<TPictureSize> size,
                            const PanelOptions& options);

/// Prepares the area, chooses its levels and runs the window's Convert pass
/// over them: TEXT gets the panel data text and PREVIEW, unless null, its
/// dots (level k as k x 16; PreviewWidth x PreviewHeight). Positions
/// outside the picture without a background hold the window's clInvalid,
/// cut. Raises PrepareOptionError for bad options and what
/// PreparePanelArea raises.
PanelPass RunPanelPass(const SourcePicture& source, const PanelOptions& options,
                       PanelText& text, TBitmap* preview = nullptr);

/// The same pass when only TEXT and PREVIEW are wanted, as the command line
/// wants them: nothing else is kept, so no copy of the area is made.
void RunPanelPassText(const SourcePicture& source, const PanelOptions& options,
                      PanelText& text, TBitmap* preview = nullptr);

/// The same pass, when only the areas and the bytes are wanted.
PanelPass RunPanelPass(const SourcePicture& source,
                       const PanelOptions& options);

/// The options as the command line spells them, each in one way and in a
/// fixed order, without the defaults: "--format c" (not for text), the
/// placement ("--crop 4,0" unless at 0,0, "--fit", "--fill", "--stretch"),
/// "--background #RRGGBB" (upper-case digits, also for a colour given by
/// name), "--levels MODE" (not for cut). Empty for the text's defaults.
std::string PanelOptionsSpelling(const PanelOptions& options,
                                 PanelFormat format);

/// What a C source says besides its bytes: the array named after
/// SOURCE_NAME (the picture's path; empty for one without a name) as
/// --format c names it, the comment giving its base name and SPELLING.
PanelCInfo PanelCInfoOf(std::string_view source_name, std::string spelling);

/// The file a pass is handed out as, in FORMAT; the C source named after
/// SOURCE_NAME (the picture's file name) as --format c names it.
std::string PanelOutput(const PanelPass& pass, const PanelOptions& options,
                        PanelFormat format, std::string_view source_name);

