// GIF pictures in, through giflib: a reader that yields the frames one by
// one, and the first frame as a still picture.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Picture.h"
#include "base/InputFile.h"

/// True when Bytes begin with "GIF87a" or "GIF89a".
bool IsGifSignature(std::span<const std::uint8_t> Bytes);

/// One frame as its image descriptor and the graphic control extension
/// before it state it.
struct TGifFrame {
  /// Its place on the logical screen, in pixels.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  /// Its own colour table, else the global one (0x00BBGGRR each); empty
  /// where there is neither.
  std::vector<TColor> Colours;
  /// The index that lets what is below show through; -1 for none.
  int Transparent = -1;
  /// What becomes of the frame before the next one is drawn, as the
  /// extension states it: 0 unspecified, 1 left in place, 2 the screen's
  /// background restored, 3 the previous picture restored.
  int Disposal = 0;
  /// How long it is shown, in hundredths of a second.
  int Delay = 0;
};

/// A GIF read front to back, frame by frame: memory stays that of one row
/// of the frame being read, whatever the file holds (giflib's DGifSlurp
/// would keep every frame). Raises EReadError naming the file and the
/// cause for bad data, std::bad_alloc where giflib runs out of memory.
class TGifReader {
 public:
  /// Reads the signature and the logical screen descriptor.
  explicit TGifReader(TInputFile& In);
  ~TGifReader();
  TGifReader(const TGifReader&) = delete;
  TGifReader& operator=(const TGifReader&) = delete;

  /// The logical screen's size as the file states it.
  int ScreenWidth() const;
  int ScreenHeight() const;
  /// The screen's background colour: black where no global table has it.
  TColor Background() const;

  /// Reads on to the next frame's descriptor, past the image data of the
  /// previous frame where ReadRows did not read it; false at the trailer.
  bool NextFrame(TGifFrame& Frame);

  /// Reads the descriptor of the frame whose introducer a walk of the
  /// blocks found at offset At (at or after where the reading stands),
  /// passing over what lies before it unread: Frame's Transparent, Disposal
  /// and Delay are kept as given, as the walk read them from the control
  /// extension. False where no descriptor is there (a file changed since).
  bool FrameAt(std::uint64_t At, TGifFrame& Frame);

  /// Reads the image data of the frame NextFrame gave: each row goes to
  /// Row(y, indexes) with y counted from the frame's top, in the order the
  /// file stores them (interlaced: every eighth from 0, every eighth from
  /// 4, every fourth from 2, every other from 1). Indexes are as stored,
  /// also those past the frame's colour table. With Through short of the
  /// frame's height, reading stops once every row above it has been given
  /// (an interlaced frame's first three passes are read whole), the rest of
  /// the frame's data is left unread, and no frame may be asked for after.
  void ReadRows(
      const TGifFrame& Frame,
      const std::function<void(int Y, std::span<const std::uint8_t> Indexes)>&
          Row,
      int Through = std::numeric_limits<int>::max());

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Reads a GIF's first frame composited onto its logical screen (enlarged
/// to hold the frame, as browsers do): its local or the global colour
/// table, interlaced or not. Outside the frame and at its transparent
/// index the picture is transparent; with Hints.KeepAlpha that is alpha 0
/// (HasAlpha), and without it those pixels show their colour (outside the
/// frame: the screen's background colour, black without a global table).
/// An index past the colour table, a frame cut short or damaged image data
/// is refused. With a part used (Hints.UsedHeight, a crop's), the frame's
/// rows are read down to the part's last row and no further: the rows
/// below show the background, and damage there goes unseen, as in a file
/// cut there. Raises EReadError.
TDecodedPicture ReadGif(TInputFile& In, const TDecodeHints& Hints);

/// Fills Probe's Size (that of the picture ReadGif gives: the screen
/// enlarged to hold the first frame) and Animated (a second image follows)
/// from one walk of the blocks, without consuming anything; no size where
/// the first frame's descriptor cannot be found (in a stream, within its
/// first 64 KiB). Its Header keeps where the walk stopped and what it
/// found, for OpenGifFrames to walk on from.
void ProbeGif(TInputFile& In, TPictureProbe& Probe);

/// A GIF's frames, composited one at a time on its canvas as browsers show
/// them: the logical screen enlarged to hold the first frame, later frames
/// cut to it; each frame's pixels over what is there, but where its
/// transparent index lets that show; once shown, a frame is left (disposal
/// 0, 1 and those no method is defined for), cleared to transparency (2)
/// or replaced by the picture before it (3). Transparent pixels show the
/// screen's background colour where alpha is dropped; with Hints.KeepAlpha
/// every frame has alpha (HasAlpha) where any transparency can appear. The
/// frames are counted, and the animation bounded (CheckAnimationBounds),
/// before one is decoded: a stream is read whole for that. A GIF of one
/// frame is ReadGif's picture. The blocks are walked once, on from where
/// Probe's walk stopped (ProbeGif of the same In, nothing read since; a
/// probe without one walks from the start), and the frames are then read
/// where the walk found them. Raises EReadError.
std::unique_ptr<TPictureFrames> OpenGifFrames(TInputFile& In, const TPictureProbe& Probe,
                                              const TDecodeHints& Hints);
