#include "Formats.h"

#include <algorithm>

#include "Bmp.h"
#include "ColourProfile.h"
#include "Gif.h"
#include "Jpeg.h"
#include "Png.h"
#include "Webp.h"
#include "base/Refusals.h"
#include "base/SysUtils.h"
#include "base/Text.h"

namespace {

// The formats whose header states the size and little else: one look.
template <std::optional<TPictureSize> (*Peek)(TInputFile&)>
void ProbeSize(TInputFile& in, TPictureProbe& probe) {
  probe.Size = Peek(in);
}

void ProbeWebp(TInputFile& in, TPictureProbe& probe) {
  probe.Size = PeekWebpSize(in);
  probe.Animated = IsAnimatedWebp(in);
  probe.BufferBytes = WebpBufferBytes(in);
}

// A reader that takes nothing of the probe but the format.
template <TDecodedPicture (*Read)(TInputFile&, const TDecodeHints&)>
TDecodedPicture ReadAsProbed(TInputFile& in, const TPictureProbe&, const TDecodeHints& hints) {
  return Read(in, hints);
}

// An animation's reader that takes nothing of the probe but the format.
template <std::unique_ptr<TPictureFrames> (*Open)(TInputFile&, const TDecodeHints&)>
std::unique_ptr<TPictureFrames> OpenAsProbed(TInputFile& in, const TPictureProbe&,
                                             const TDecodeHints& hints) {
  return Open(in, hints);
}

}  // namespace

std::span<const PictureFormat> PictureFormats() {
  // Strongest signature first: a weaker one may begin a stronger one's files.
  static const PictureFormat kFormats[] = {
      {"PNG", {".png"}, IsPngSignature, ReadAsProbed<ReadPng>, WritePng, ProbeSize<PeekPngSize>,
       nullptr, false},
      {"WebP", {".webp"}, IsWebpSignature, ReadAsProbed<ReadWebp>, nullptr, ProbeWebp,
       OpenAsProbed<OpenWebpFrames>,
       false},
      {"GIF", {".gif"}, IsGifSignature, ReadAsProbed<ReadGif>, nullptr, ProbeGif, OpenGifFrames, false},
      {"JPEG", {".jpg", ".jpeg", ".jpe", ".jfif"}, IsJpegSignature, ReadProbedJpeg, nullptr, ProbeJpeg,
       nullptr, true},
      {"bitmap", {".bmp"}, IsBitmapSignature, ReadAsProbed<ReadBitmap>, WriteBitmapFile,
       ProbeSize<PeekBitmapSize>, nullptr, false},
  };
  return kFormats;
}

namespace {
// The first format of the table whose signature In begins with; null for
// none.
const PictureFormat* FormatOf(TInputFile& In) {
  const auto start = In.PeekStart(SignatureBytes);
  for (const PictureFormat& f : PictureFormats())
    if (f.sniff(start)) return &f;
  return nullptr;
}
}  // namespace

std::vector<const PictureFormat*> FormatsByName() {
  std::vector<const PictureFormat*> formats;
  for (const PictureFormat& f : PictureFormats()) formats.push_back(&f);
  std::sort(formats.begin(), formats.end(),
            [](const PictureFormat* a, const PictureFormat* b) {
              return CompareText(a->name, b->name) < 0;
            });
  return formats;
}

String JoinedList(const std::vector<String>& Items,
                  std::string_view Conjunction) {
  String list;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (i > 0 && i + 1 < Items.size()) list += ", ";
    if (i > 0 && i + 1 == Items.size())
      list.append(" ").append(Conjunction).append(" ");
    list += Items[i];
  }
  return list;
}

String WritableExtensions() {
  std::vector<String> endings;
  for (const PictureFormat& f : PictureFormats())
    if (f.write && !f.extensions.empty())
      endings.emplace_back(f.extensions.front());
  return JoinedList(endings, "or");
}

const PictureFormat* WritableFormatOf(const String& FileName) {
  for (const PictureFormat& f : PictureFormats()) {
    if (!f.write) continue;
    for (const std::string_view ending : f.extensions)
      if (EndsText(ending, FileName)) return &f;
  }
  return nullptr;
}

namespace {
// What decoding a picture of the probe's kind at Size holds at once.
std::uint64_t DecodingBytesAt(const TPictureProbe& Probe, const std::optional<TPictureSize>& Size) {
  // A margin for the readers' own buffers and tables.
  constexpr std::uint64_t kBuffers = std::uint64_t{1} << 20;
  std::uint64_t bytes = kBuffers;
  if (Size) {
    const std::uint64_t picture = std::uint64_t{4} * Size->Width * Size->Height;
    // Beyond the limit a picture is refused before it is allocated.
    if (picture <= MaxPictureBytes) bytes += picture + Probe.BufferBytes;
  }
  return bytes;
}
}  // namespace

TPictureProbe ProbePicture(TInputFile& In) {
  TPictureProbe probe;
  probe.Format = FormatOf(In);
  if (probe.Format) probe.Format->probe(In, probe);
  probe.DecodingBytes = DecodingBytesAt(probe, probe.Size);
  return probe;
}

std::uint64_t DecodingBytes(const TPictureProbe& Probe, const TDecodeHints& Hints) {
  if (!Probe.Size || !Probe.Format || !Probe.Format->decodes_shrunk) return Probe.DecodingBytes;
  // The size as shown and the hints in its directions: the rule gives the
  // same denominator for the size as stored and the hints turned with it.
  const std::int64_t d = ShrinkDenominator(*Probe.Size, Hints);
  const auto shrunk = [d](std::int64_t side) { return (side + d - 1) / d; };
  return DecodingBytesAt(Probe, TPictureSize{shrunk(Probe.Size->Width), shrunk(Probe.Size->Height)});
}

TDecodedPicture ReadPicture(TInputFile& In, const TPictureProbe& Probe,
                            const TDecodeHints& Hints) {
  if (const PictureFormat* f = Probe.Format) {
    // Each reader only says what its colours mean; they are made sRGB here,
    // for every format alike.
    TDecodedPicture picture = f->read(In, Probe, Hints);
    ConvertToSrgb(picture, In.Name());
    return picture;
  }
  if (In.PeekStart(1).empty()) throw EReadError(In.Name(), Sentence<Refusal::EmptyFilePicture>());
  std::vector<String> names;
  for (const PictureFormat* f : FormatsByName()) names.emplace_back(f->name);
  throw EReadError(In.Name(), Sentence<Refusal::NotAFormat>(JoinedList(names, "or")));
}

TDecodedPicture ReadPicture(TInputFile& In, const TDecodeHints& Hints) {
  return ReadPicture(In, ProbePicture(In), Hints);
}

std::unique_ptr<TPictureFrames> OpenPictureFrames(TInputFile& In, const TPictureProbe& Probe,
                                                  const TDecodeHints& Hints) {
  // An animation's reader makes its frames sRGB itself: a frame it hands
  // out is its canvas, which only it may change.
  if (Probe.Format && Probe.Format->open_frames) return Probe.Format->open_frames(In, Probe, Hints);
  return OneFrame(ReadPicture(In, Probe, Hints));
}

std::unique_ptr<TPictureFrames> OpenPictureFrames(TInputFile& In, const TDecodeHints& Hints) {
  return OpenPictureFrames(In, ProbePicture(In), Hints);
}

std::optional<TPictureSize> PeekPictureSize(TInputFile& In) { return ProbePicture(In).Size; }

std::uint64_t DecodingBytes(TInputFile& In) { return ProbePicture(In).DecodingBytes; }
