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
// Neither can shrink while decoding.
TDecodedPicture ReadPngAsHinted(TInputFile& in, const TDecodeHints& hints) {
  return ReadPng(in, hints);
}
TDecodedPicture ReadBitmapAsHinted(TInputFile& in, const TDecodeHints& hints) {
  return ReadBitmap(in, hints);
}

}  // namespace

std::span<const PictureFormat> PictureFormats() {
  // Strongest signature first: a weaker one may begin a stronger one's files.
  static const PictureFormat kFormats[] = {
      {"PNG", {".png"}, IsPngSignature, ReadPngAsHinted, WritePng, PeekPngSize, nullptr, nullptr},
      {"WebP", {".webp"}, IsWebpSignature, ReadWebp, nullptr, PeekWebpSize, WebpBufferBytes,
       OpenWebpFrames},
      {"GIF", {".gif"}, IsGifSignature, ReadGif, nullptr, PeekGifSize, nullptr, OpenGifFrames},
      {"JPEG", {".jpg", ".jpeg", ".jpe", ".jfif"}, IsJpegSignature, ReadJpeg, nullptr, PeekJpegSize,
       JpegBufferBytes, nullptr},
      {"bitmap", {".bmp"}, IsBitmapSignature, ReadBitmapAsHinted, WriteBitmapFile, PeekBitmapSize,
       nullptr, nullptr},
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

TDecodedPicture ReadPicture(TInputFile& In, const TDecodeHints& Hints) {
  if (const PictureFormat* f = FormatOf(In)) {
    // Each reader only says what its colours mean; they are made sRGB here,
    // for every format alike.
    TDecodedPicture picture = f->read(In, Hints);
    ConvertToSrgb(picture, In.Name());
    return picture;
  }
  if (In.PeekStart(1).empty()) throw EReadError(In.Name(), Sentence<Refusal::EmptyFilePicture>());
  std::vector<String> names;
  for (const PictureFormat* f : FormatsByName()) names.emplace_back(f->name);
  throw EReadError(In.Name(), Sentence<Refusal::NotAFormat>(JoinedList(names, "or")));
}

std::unique_ptr<TPictureFrames> OpenPictureFrames(TInputFile& In, const TDecodeHints& Hints) {
  // An animation's reader makes its frames sRGB itself: a frame it hands
  // out is its canvas, which only it may change.
  if (const PictureFormat* f = FormatOf(In); f && f->open_frames) return f->open_frames(In, Hints);
  return OneFrame(ReadPicture(In, Hints));
}

std::optional<TPictureSize> PeekPictureSize(TInputFile& In) {
  const PictureFormat* f = FormatOf(In);
  return f ? f->peek_size(In) : std::nullopt;
}

std::uint64_t DecodingBytes(TInputFile& In) {
  constexpr std::uint64_t kBuffers = std::uint64_t{1} << 20;
  const PictureFormat* format = FormatOf(In);
  const auto size = format ? format->peek_size(In) : std::nullopt;
  if (!size) return kBuffers;
  const std::uint64_t picture = std::uint64_t{4} * size->Width * size->Height;
  // Beyond the limit a picture is refused before it is allocated.
  if (picture > MaxPictureBytes) return kBuffers;
  return picture + kBuffers + (format->buffer_bytes ? format->buffer_bytes(In) : 0);
}
