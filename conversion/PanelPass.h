// One picture's way from decoded pixels to panel data, as the command line
// and the web page both take it: placed on the panel area, its levels
// chosen, then packed into the panel's bytes, the packing the window's
// Convert uses too. The same options give the same bytes in every face of
// the program. No bitmap or canvas in between: colours in, bytes out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Placements.h"
#include "Prepare.h"
#include "codecs/Picture.h"
#include "panel/PanelData.h"
#include "panel/PanelFormats.h"
#include "panel/PanelOutputOptions.h"
#include "panel/Quantise.h"
#include "panel/VisibleError.h"

/// Everything that decides a picture's panel data. The defaults (crop at
/// 0,0, no background, cut) are the window's conversion.
struct PanelOptions {
  PrepareOptions prepare;
  LevelMode levels = LevelMode::Cut;
  /// How the panel is seen, which diffusion and best choose for.
  Viewing viewing;
};

/// What the next frame of an animation takes from the one before, so that
/// what stays still on the panel stays still: that frame's area as its
/// levels saw it and the levels chosen. Empty before the first frame.
struct FrameMemory {
  std::vector<std::uint32_t> prepared, chosen;
  /// The frames' areas, prepared one after another so that a frame that
  /// changes part of the canvas recomputes only what that part reaches;
  /// none: each frame's area is prepared whole. Either gives the same
  /// colours.
  std::shared_ptr<FramePreparer> areas;
  /// Where the next frame's canvas may differ from this one's, as its
  /// reader tells (TPictureFrames::Changed); none: anywhere.
  std::optional<PixelRect> changed;
};

/// An animation's frames read in turn, each with what its pass needs to keep
/// the still parts and to prepare only what its canvas changed. --frames and
/// the page both step through this one loop, so they cannot drift apart in
/// the work they do, only in what they do with each frame's bytes.
class TFrameSteps {
 public:
  struct Step {
    const TDecodedPicture& frame;
    std::uint32_t delay_ms;
    std::size_t index;
    /// The frame left the canvas exactly as the one before had it: that
    /// frame's bytes stand for this one too.
    bool same;
  };
  /// FRAMES outlives the steps; PREPARE is how every frame's area is made.
  TFrameSteps(TPictureFrames& frames, const PrepareOptions& prepare);
  std::size_t Count() const { return count_; }
  bool Done() const { return next_ == count_; }
  /// Reads the next frame (at most Count() times).
  Step Next();
  /// What the frame before leaves for the next frame's pass.
  FrameMemory& Before() { return before_; }

 private:
  TPictureFrames& frames_;
  std::size_t count_;
  std::size_t next_ = 0;
  FrameMemory before_;
};

/// What one pass gives: the area before and after the levels are chosen,
/// and the bytes the chosen levels encode.
struct PanelPass {
  std::vector<std::uint32_t> prepared;  // PreparePanelArea's colours
  std::vector<std::uint8_t> covered;    // and which positions it covers
  std::vector<std::uint32_t> chosen;    // each channel level k as k << 4
  PanelBytes bytes;
};

/// Refuses, with EReadError naming NAME and the picture's full size, a crop
/// that starts past the picture's edge (the offset is in the source's own
/// pixels, also when it was decoded shrunk): it would give a blank panel
/// passed off as the picture's.
void CheckCropReaches(const TDecodedPicture& picture, const PrepareOptions& options,
                      const std::string& name);

/// What a reader may do for these options with a picture of SIZE (none:
/// not known before reading): keep alpha only where a background is given
/// to composite it over, and shrink while decoding no further than
/// SmallestUsefulSize. Raises PrepareOptionError for bad options.
TDecodeHints DecodeHintsFor(std::optional<TPictureSize> size,
                            const PanelOptions& options);

/// The scale a reader that can shrink decodes a picture of SIZE at for
/// these options: ShrinkDenominator of the hints DecodeHintsFor gives (1
/// where it does not shrink).
int ShrinkDenominator(TPictureSize size, const PrepareOptions& options,
                      int max_denominator = 8);

/// Prepares the area, chooses its levels and packs them: the whole pass.
/// PREVIEW, unless empty, gets the dots (PreviewWidth x PreviewHeight
/// colours, level k as k x 16; the gaps are left as they are). Positions
/// outside the picture without a background are written as level 15 of
/// each channel ('0' digits), as the window writes them, in every mode.
/// Raises PrepareOptionError for bad options and what PreparePanelArea
/// raises.
/// With FRAMES, the pass is a frame of an animation: the levels keep what
/// stays still since the frame FRAMES holds, and FRAMES then holds this one.
PanelPass RunPanelPass(const TDecodedPicture& source, const PanelOptions& options,
                       std::span<std::uint32_t> preview = {},
                       FrameMemory* frames = nullptr);

/// How far a pass's levels are from its prepared area as the eye sees them
/// at PIXELS_PER_DEGREE (MeasureVisibleError), positions outside the
/// picture not counted.
VisibleError PassVisibleError(const PanelPass& pass, double pixels_per_degree);

/// The same pass when only the bytes and PREVIEW are wanted, as the command
/// line wants them: nothing else is kept.
PanelBytes RunPanelPassBytes(const TDecodedPicture& source,
                             const PanelOptions& options,
                             std::span<std::uint32_t> preview = {});

/// Paints the dots of LEVELS (PanelWidth x PanelHeight colours, each
/// channel's level in its upper nibble) into PREVIEW, PreviewWidth x
/// PreviewHeight colours, as the window's Convert paints them: each pixel's
/// cell's dot, QuantiseMask of its colour; the gaps are left as they are.
/// Throws std::invalid_argument for spans of other sizes.
void PaintPreview(std::span<const std::uint32_t> levels,
                  std::span<std::uint32_t> preview);

/// The options as the command line spells them, each in one way and in a
/// fixed order, without the defaults, a word each: "--format" "c" (not for
/// text), the placement ("--crop" "4,0" unless at 0,0, "--fit", "--fill",
/// "--stretch"), "--background" "#RRGGBB" (upper-case digits, also for a
/// colour given by name), "--levels" MODE (not for cut).
/// None for the text's defaults.
std::vector<std::string> PanelOptionsWords(const PanelOptions& options,
                                           PanelFormat format);

/// Those words as a POSIX shell takes them back (ShellCommand): "--fit
/// --background '#204060'", the # no comment to the shell. Empty for the
/// text's defaults.
std::string PanelOptionsSpelling(const PanelOptions& options,
                                 PanelFormat format);

/// What a C source says besides its bytes: the array named after
/// SOURCE_NAME (the picture's path; empty for one without a name) as
/// --format c names it, the comment giving its base name and SPELLING.
PanelCInfo PanelCInfoOf(std::string_view source_name, std::string spelling);

/// The same for the output options OUT: the comment's options are those
/// that made the bytes and then OUT's (PanelOutputWords), as the command
/// line's C writer gives them, and the source has the form OUT gives it.
PanelCInfo PanelCInfoOf(std::string_view source_name, const PanelOptions& options,
                        const PanelOutputOptions& out);

/// The file a pass is handed out as, in FORMAT; the C source named after
/// SOURCE_NAME (the picture's file name) as --format c names it.
std::string PanelOutput(const PanelPass& pass, const PanelOptions& options,
                        PanelFormat format, std::string_view source_name);

/// The same with the output options OUT, as panelconv writes one picture
/// with them (a C source with the form they give it; binary and C
/// compressed with --compress); throws std::invalid_argument with the
/// command line's sentence where it refuses them (PanelOutputProblem).
std::string PanelOutput(const PanelPass& pass, const PanelOptions& options,
                        const PanelOutputOptions& out, PanelFormat format,
                        std::string_view source_name);
