// Reading pictures: the probe, the hints and the frames every reader of a
// picture format takes or gives (the picture itself is base/Picture.h), and
// the sizes every reader refuses beyond.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Limits.h"
#include "base/Picture.h"
#include "base/System.h"
#include "base/UITypes.h"

/// What a reader may do to spare work or keep more than colours.
struct TDecodeHints {
  /// Keep alpha in bits 24-31 (HasAlpha) instead of dropping it.
  bool KeepAlpha = false;
  /// The smallest size worth decoding: a reader that can shrink while it
  /// decodes (JPEG's DCT scaling) may deliver a picture down to this size in
  /// both directions, never below; 0 asks for the full size.
  int MinWidth = 0, MinHeight = 0;
  /// The part of the picture that is used, in pixels of the picture as
  /// shown (after any EXIF turn): a reader that can decode a part alone
  /// (JPEG, a still WebP, a PNG or GIF down to the part's last row) may
  /// leave every pixel outside it black, or a GIF's background. 0 x 0 for
  /// the whole.
  int UsedLeft = 0, UsedTop = 0, UsedWidth = 0, UsedHeight = 0;
};

struct PictureFormat;

/// What one look at a source tells before it is decoded: its format, its
/// size, whether it is animated and the memory decoding takes. A source is
/// probed once; the readers take the probe, so that its first bytes are
/// told and its header walked once whatever asks.
struct TPictureProbe {
  /// The format its first bytes begin as; null for none of the table.
  const PictureFormat* Format = nullptr;
  /// The size as shown (a JPEG turned as its EXIF says), as the header
  /// states it; none where there is no such header or it cannot be found
  /// (in a stream, within its first 64 KiB).
  std::optional<TPictureSize> Size;
  /// More than one frame, as far as the header tells: a WebP's animation
  /// flag, a GIF's second image.
  bool Animated = false;
  /// The memory the reader takes beyond the decoded picture, as far as the
  /// header tells (a progressive JPEG's coefficients, a WebP held whole).
  std::uint64_t BufferBytes = 0;
  /// The most memory decoding takes at once: the decoded picture, the
  /// reader's buffers and a margin; the margin alone without a size.
  std::uint64_t DecodingBytes = 0;
  /// What the format's own walk of the header found, for its reader to go
  /// on from rather than walk it again (a JPEG's frame header); empty for
  /// formats whose reader needs nothing of it.
  std::any Header;
};

/// The one rule for decoding shrunk: the largest power of two d, at most
/// MaxDenominator, by which a picture of Size may shrink (each side to
/// side / d, rounded up) and still be at least the hints' smallest useful
/// size in both directions; 1 where the hints ask for the full size.
int ShrinkDenominator(TPictureSize Size, const TDecodeHints& Hints,
                      int MaxDenominator = 8);

/// The largest picture accepted: in either direction, and decoded.
inline constexpr int MaxPictureSide = limit::PictureSide;
inline constexpr std::uint64_t MaxPictureBytes = limit::PictureBytes;

/// Refuses, with EReadError naming Name, a size a header states that is no
/// picture or is beyond the limits above: called by every reader before it
/// allocates. A negative Height (a bitmap stored top-down) counts by its
/// magnitude and is named as it is.
void CheckDecodedSize(const String& Name, std::int64_t Width,
                      std::int64_t Height);

/// The sides alone of CheckDecodedSize, for a reader that judges the
/// decoded bytes on what it will really decode (a JPEG shrunk as it is
/// decoded) and hold.
void CheckDecodedSides(const String& Name, std::int64_t Width,
                       std::int64_t Height);

/// Frames an animation may have at most; one with more is refused.
inline constexpr std::size_t MaxPictureFrames = limit::Frames;
/// Decoded pixels an animation's reader may hold at once, its canvases and
/// the frame in hand; one that needs more is refused. The frames come one
/// at a time, so their number does not count. A single frame is a still
/// picture, within MaxPictureBytes.
inline constexpr std::uint64_t MaxFramesInFlightBytes = limit::FramesInFlightBytes;
/// Frames times the pixels of the canvas at most: every frame is the whole
/// canvas to its reader (a WebP's composited and compared whole), however
/// little of it the frame changes, so that the work is bounded as the
/// memory is.
inline constexpr std::uint64_t MaxAnimationPixels = limit::AnimationPixels;
/// Bytes of an animation from a stream a reader holds at most: its frames
/// are counted before the first is decoded, so that its bytes are held
/// whole, as bounded as a still picture's decoded pixels.
inline constexpr std::uint64_t MaxStreamedAnimationBytes = limit::PictureBytes;

/// Refuses, with EReadError naming Name, an animation of more than
/// MaxPictureFrames frames (Frames may stop counting past it), or one that holds more than
/// MaxFramesInFlightBytes of decoded pixels at once (InFlight) for its
/// canvas of Width x Height, or whose frames on it are more than
/// MaxAnimationPixels.
void CheckAnimationBounds(const String& Name, std::uint64_t Frames,
                          std::uint64_t InFlight, std::int64_t Width,
                          std::int64_t Height);

/// A picture read one frame at a time: every frame composited on the
/// picture's canvas as its format says, so that memory holds one frame and
/// the canvas whatever the count. A still picture is one frame.
class TPictureFrames {
 public:
  virtual ~TPictureFrames() = default;
  /// How many frames there are, known before the first is decoded; 1 to
  /// MaxPictureFrames.
  virtual std::size_t Count() const = 0;
  /// The most memory the reader holds at once: decoded pixels, and the
  /// file's bytes where it must hold them.
  virtual std::uint64_t MemoryBytes() const = 0;
  /// Decodes the next frame, Count() times at most: the whole canvas as the
  /// frame leaves it, valid until the next call, with DelayMs the time it
  /// shows for (0 for a still picture). Every frame has the same size.
  /// Raises EReadError.
  virtual const TDecodedPicture& Next(std::uint32_t& DelayMs) = 0;
  /// True when the canvas Next gave last holds exactly the pixels of the
  /// one before (never for the first): a frame that changes nothing needs
  /// no converting again. A reader that cannot tell says false.
  virtual bool Unchanged() const { return false; }
  /// The part of the canvas Next gave last that may differ from the one
  /// before: every changed pixel lies inside it (empty when none changed),
  /// so that what only shows that part need be done again only for it.
  /// None for the first frame, and where a reader cannot tell.
  virtual std::optional<PixelRect> Changed() const { return std::nullopt; }
};

/// A still picture as its one frame, shown for 0 ms.
std::unique_ptr<TPictureFrames> OneFrame(TDecodedPicture Picture);
