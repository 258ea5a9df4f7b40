/*
 * Judges the sizes and frame counts a header states, picks how far a picture may be shrunk while
 * decoding, and presents a decoded picture as a sequence of one frame. The checks keep no state
 * and return nothing: passing means no EReadError was thrown. CheckAnimationBounds does not test
 * the sides itself, so its pixel product relies on the caller having had them checked first.
 */
#include "Picture.h"

#include <string>
#include <utility>

#include "base/Refusals.h"
#include "base/SysUtils.h"

int ShrinkDenominator(TPictureSize Size, const TDecodeHints& Hints,
                      int MaxDenominator) {
  if (Hints.MinWidth <= 0 && Hints.MinHeight <= 0) return 1;
  const auto shrunk = [](std::int64_t side, int d) {
    return (side + d - 1) / d;
  };
  int d = 1;
  // The next doubling is tested before it is taken, so d stays valid throughout. With 1000 x 600,
  // minimums of 200 x 100 and a limit of 8, 500 x 300 and 250 x 150 pass but 125 is too narrow,
  // giving 4. A minimum of 0 never stops its side.
  while (2 * d <= MaxDenominator && shrunk(Size.Width, 2 * d) >= Hints.MinWidth &&
         shrunk(Size.Height, 2 * d) >= Hints.MinHeight)
    d *= 2;
  return d;
}

void CheckDecodedSides(const String& Name, std::int64_t Width,
                       std::int64_t Height) {
  const auto fail = [&](const String& reason) {
    throw EReadError(Name, reason);
  };
  const std::int64_t rows = Height < 0 ? -Height : Height;
  // The height beyond the limit first, as the bitmap reader has always
  // named it.
  if (rows > MaxPictureSide) fail(Sentence<Refusal::HeightBeyondSide>(Height, MaxPictureSide));
  if (Width <= 0) fail(Sentence<Refusal::WidthNotPositive>(Width));
  if (Height == 0) fail(Sentence<Refusal::HeightZero>());
  if (Width > MaxPictureSide) fail(Sentence<Refusal::WidthBeyondSide>(Width, MaxPictureSide));
}

void CheckDecodedSize(const String& Name, std::int64_t Width,
                      std::int64_t Height) {
  CheckDecodedSides(Name, Width, Height);
  // At four bytes a pixel, two sides of 2^15 make 2^32 bytes, which needs the 64-bit arithmetic.
  const std::int64_t rows = Height < 0 ? -Height : Height;
  // Both at most 2^15 here: the product cannot overflow.
  if (static_cast<std::uint64_t>(4 * Width * rows) > MaxPictureBytes)
    throw EReadError(Name, Sentence<Refusal::MoreThanDecodedBytes>(Width, rows, MaxPictureBytes >> 20));
}

void CheckAnimationBounds(const String& Name, std::uint64_t Frames,
                          std::uint64_t InFlight, std::int64_t Width,
                          std::int64_t Height) {
  if (Frames > MaxPictureFrames)
    throw EReadError(Name, Sentence<Refusal::TooManyFrames>(MaxPictureFrames));
  // The need is rounded up to whole MiB, so one byte over a MiB boundary is reported as the next
  // MiB.
  if (Frames > 1 && InFlight > MaxFramesInFlightBytes)
    throw EReadError(Name, Sentence<Refusal::AnimationTooLarge>(
                               Width, Height, (InFlight + (1 << 20) - 1) >> 20,
                               MaxFramesInFlightBytes >> 20));
  // Both sides at most 2^15, and the frames at most 1,001 here.
  const std::uint64_t pixels = Frames * static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height);
  if (Frames > 1 && pixels > MaxAnimationPixels)
    throw EReadError(Name, Sentence<Refusal::AnimationTooLong>(
                               Frames, Width, Height, (pixels + 999999) / 1000000,
                               MaxAnimationPixels / 1000000));
}

namespace {

class StillFrame final : public TPictureFrames {
 public:
  explicit StillFrame(TDecodedPicture picture) : picture_(std::move(picture)) {}
  std::size_t Count() const override { return 1; }
  std::uint64_t MemoryBytes() const override {
    return std::uint64_t{sizeof(TColor)} * picture_.Pixels.size();
  }
  // Nothing advances: each call returns the same stored picture, which lives as long as this
  // object.
  const TDecodedPicture& Next(std::uint32_t& DelayMs) override {
    DelayMs = 0;
    return picture_;
  }

 private:
  TDecodedPicture picture_;
};

}  // namespace

std::unique_ptr<TPictureFrames> OneFrame(TDecodedPicture Picture) {
  return std::make_unique<StillFrame>(std::move(Picture));
}
