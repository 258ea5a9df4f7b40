#include "Webp.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ColourProfile.h"
#include "base/Refusals.h"
#include "base/SysUtils.h"

namespace {

std::uint32_t Le16(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}
std::uint32_t Le24(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[2]} << 16;
}
std::uint32_t Le32(const std::uint8_t* p) {
  return Le24(p) | std::uint32_t{p[3]} << 24;
}

String FourCc(const std::uint8_t* p) {
  String s;
  for (int i = 0; i < 4; ++i)
    s += p[i] >= 0x20 && p[i] < 0x7F ? static_cast<char>(p[i]) : '?';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

constexpr std::uint8_t kAnimationFlag = 0x02;

// The canvas and the frame on it, as the chunks state them.
struct Layout {
  std::uint32_t canvas_width = 0, canvas_height = 0;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;  // of the first frame
};

// The RIFF file read chunk by chunk, front to back; what is kept is read
// in pieces, so that a stream's claimed length is never allocated ahead of
// its bytes.
class Chunks {
 public:
  explicit Chunks(TInputFile& in) : in_(in) {
    std::uint8_t head[12];
    if (in_.Read(head, sizeof head) != sizeof head)
      Refuse(Sentence<Refusal::WebpCutShort>());
    const std::uint64_t size = Le32(head + 4);
    if (size < 4 + 8)
      Refuse(Sentence<Refusal::WebpRiffSize>(size));
    if (in_.Size() && size + 8 > *in_.Size())
      Refuse(Sentence<Refusal::WebpCutShortHolds>(*in_.Size(), size + 8));
    left_ = size - 4;
  }

  // The next chunk's name and size (its payload, without the padding);
  // false at the end of the RIFF data.
  bool Next(std::uint8_t (&name)[4], std::uint64_t& size) {
    if (left_ == 0) return false;
    std::uint8_t head[8];
    if (left_ < 8)
      Refuse(Sentence<Refusal::WebpChunkHeaderPastRiff>());
    Take(head, 8);
    std::memcpy(name, head, 4);
    size = Le32(head + 4);
    padded_ = size + (size & 1);
    if (padded_ > left_)
      Refuse(Sentence<Refusal::WebpChunkPastRiff>(FourCc(head)));
    header_.assign(head, head + 8);
    return true;
  }
  // The payload of the chunk Next named, appended to Out, with the chunk's
  // header in front when WithHeader.
  void Keep(std::vector<std::uint8_t>& out, bool with_header) {
    if (with_header) out.insert(out.end(), header_.begin(), header_.end());
    constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;
    for (std::uint64_t n = padded_; n > 0;) {
      const std::size_t piece = static_cast<std::size_t>(std::min(n, kPiece));
      const std::size_t at = out.size();
      out.resize(at + piece);
      Take(out.data() + at, piece);
      n -= piece;
    }
    padded_ = 0;
  }
  void Skip() {
    if (in_.Skip(padded_) != padded_) Refuse(Sentence<Refusal::WebpCutShort>());
    left_ -= padded_;
    padded_ = 0;
  }

  [[noreturn]] void Refuse(const String& reason) const {
    throw EReadError(in_.Name(), reason);
  }

 private:
  void Take(std::uint8_t* out, std::size_t n) {
    if (in_.Read(out, n) != n) Refuse(Sentence<Refusal::WebpCutShort>());
    left_ -= n;
  }

  TInputFile& in_;
  std::uint64_t left_ = 0;    // bytes of RIFF data after those read
  std::uint64_t padded_ = 0;  // of the chunk Next named
  std::vector<std::uint8_t> header_;
};

bool Is(const std::uint8_t (&name)[4], const char* fourcc) {
  return std::memcmp(name, fourcc, 4) == 0;
}

// The chunks of the first frame as libwebp decodes them (ALPH and VP8, or
// VP8L, each with its header), its place, and the profile.
struct FirstFrame {
  std::vector<std::uint8_t> data;
  Layout layout;
  std::vector<std::uint8_t> icc;
};

FirstFrame ReadFirstFrame(TInputFile& in) {
  Chunks chunks(in);
  FirstFrame frame;
  std::uint8_t name[4];
  std::uint64_t size = 0;
  if (!chunks.Next(name, size)) chunks.Refuse(Sentence<Refusal::WebpWithoutImage>());
  if (Is(name, "VP8 ") || Is(name, "VP8L")) {
    chunks.Keep(frame.data, true);
    return frame;  // its size is the bitstream's
  }
  if (!Is(name, "VP8X"))
    chunks.Refuse(Sentence<Refusal::WebpFirstChunk>(FourCc(name)));
  if (size < 10)
    chunks.Refuse(Sentence<Refusal::WebpVp8xSize>(size));
  std::vector<std::uint8_t> vp8x;
  chunks.Keep(vp8x, false);
  const bool animated = vp8x[0] & kAnimationFlag;
  Layout& l = frame.layout;
  l.canvas_width = Le24(&vp8x[4]) + 1;
  l.canvas_height = Le24(&vp8x[7]) + 1;
  CheckDecodedSize(in.Name(), l.canvas_width, l.canvas_height);
  l.width = l.canvas_width;
  l.height = l.canvas_height;
  bool icc_seen = false;  // the first ICCP chunk counts
  while (chunks.Next(name, size)) {
    if (Is(name, "ICCP") && !icc_seen) {
      // Refused before it is read, however long the chunk says it is; an
      // empty one would leave the picture taken as sRGB without a word.
      if (size > MaxProfileBytes)
        chunks.Refuse(Sentence<Refusal::ProfileOfSizeTooLarge>(size, MaxProfileBytes >> 20));
      if (size == 0)
        chunks.Refuse(Sentence<Refusal::WebpIccpEmpty>());
      icc_seen = true;
      chunks.Keep(frame.icc, false);
      frame.icc.resize(size);  // without the padding
    } else if (!animated && Is(name, "ALPH") && frame.data.empty()) {
      chunks.Keep(frame.data, true);
    } else if (!animated && (Is(name, "VP8 ") || Is(name, "VP8L"))) {
      // A lossless frame holds its own alpha: an ALPH chunk before it is
      // not its.
      if (Is(name, "VP8L")) frame.data.clear();
      chunks.Keep(frame.data, true);
      return frame;
    } else if (animated && Is(name, "ANMF")) {
      if (size < 16)
        chunks.Refuse(Sentence<Refusal::WebpAnmfSize>(size));
      chunks.Keep(frame.data, false);
      const std::uint8_t* p = frame.data.data();
      l.x = 2 * Le24(p);
      l.y = 2 * Le24(p + 3);
      l.width = Le24(p + 6) + 1;
      l.height = Le24(p + 9) + 1;
      if (std::uint64_t{l.x} + l.width > l.canvas_width ||
          std::uint64_t{l.y} + l.height > l.canvas_height)
        chunks.Refuse(Sentence<Refusal::WebpFirstFrameOutside>());
      frame.data.erase(frame.data.begin(), frame.data.begin() + 16);
      frame.data.resize(size - 16);  // without the padding
      return frame;
    } else {
      chunks.Skip();
    }
  }
  chunks.Refuse(animated ? Sentence<Refusal::WebpAnimatedWithoutFrame>() : Sentence<Refusal::WebpWithoutImage>());
}

// The part of a still picture of Width x Height that is decoded for the
// part Hints use.
struct WebpPart {
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
};

// libwebp's colour upsampling at the edges of a part it crops is not that
// of a whole decode (it mirrors the colours there: without a margin a
// part's last column differs), and its lossy pictures store colours for
// 2 x 2 pixels: a margin of a macroblock on every side keeps the used
// pixels a whole decode's, at a cost of a few columns and rows.
constexpr int kWebpPartMargin = 16;

WebpPart WebpPartFor(std::uint32_t width, std::uint32_t height, const TDecodeHints& hints) {
  // libwebp crops a lossy picture at even offsets, keeping the width asked
  // for: the part begins even here, so that it lands where it is asked to.
  const auto from = [](int used, std::uint32_t side) {
    return static_cast<std::uint32_t>(
               std::clamp<std::int64_t>(std::int64_t{used} - kWebpPartMargin, 0, side)) &
           ~1u;
  };
  const auto to = [](int used, int extent, std::uint32_t side) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(std::int64_t{used} + extent + kWebpPartMargin, 0, side));
  };
  WebpPart part;
  part.left = from(hints.UsedLeft, width);
  part.top = from(hints.UsedTop, height);
  part.width = std::max(to(hints.UsedLeft, hints.UsedWidth, width), part.left) - part.left;
  part.height = std::max(to(hints.UsedTop, hints.UsedHeight, height), part.top) - part.top;
  // A part that reaches only the margin uses nothing.
  if (std::int64_t{hints.UsedLeft} >= width || std::int64_t{hints.UsedTop} >= height ||
      std::int64_t{hints.UsedLeft} + hints.UsedWidth <= 0 ||
      std::int64_t{hints.UsedTop} + hints.UsedHeight <= 0)
    part.width = part.height = 0;
  return part;
}

String StatusReason(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return Sentence<Refusal::WebpImageCutShort>();
    case VP8_STATUS_BITSTREAM_ERROR:
      return Sentence<Refusal::WebpCorruptImage>();
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return Sentence<Refusal::WebpUnsupportedFeature>();
    default:
      return Sentence<Refusal::WebpDecodingFailed>(static_cast<int>(status));
  }
}

}  // namespace

bool IsWebpSignature(std::span<const std::uint8_t> Bytes) {
  return Bytes.size() >= 12 && std::memcmp(Bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(Bytes.data() + 8, "WEBP", 4) == 0;
}

std::optional<TPictureSize> PeekWebpSize(TInputFile& In) {
  const auto head = In.PeekStart(30);
  if (head.size() < 30 || !IsWebpSignature(head)) return std::nullopt;
  const std::uint8_t* chunk = head.data() + 12;
  const std::uint8_t* p = chunk + 8;
  if (std::memcmp(chunk, "VP8X", 4) == 0)
    return TPictureSize{Le24(p + 4) + 1, Le24(p + 7) + 1};
  if (std::memcmp(chunk, "VP8L", 4) == 0 && p[0] == 0x2F) {
    const std::uint32_t bits = Le32(p + 1);
    return TPictureSize{(bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1};
  }
  if (std::memcmp(chunk, "VP8 ", 4) == 0 && p[3] == 0x9D && p[4] == 0x01 &&
      p[5] == 0x2A)
    return TPictureSize{Le16(p + 6) & 0x3FFFu, Le16(p + 8) & 0x3FFFu};
  return std::nullopt;
}

std::uint64_t WebpBufferBytes(TInputFile& In) {
  const auto size = PeekWebpSize(In);
  const auto head = In.PeekStart(8);
  if (!size || head.size() < 8) return 0;
  return std::uint64_t{Le32(head.data() + 4)} + 8 +
         std::uint64_t{4} * size->Width * size->Height;
}

TDecodedPicture ReadWebp(TInputFile& In, const TDecodeHints& Hints) {
  FirstFrame frame = ReadFirstFrame(In);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    throw EReadError(In.Name(), Sentence<Refusal::WebpWrongLibrary>());
  const VP8StatusCode features =
      WebPGetFeatures(frame.data.data(), frame.data.size(), &config.input);
  if (features != VP8_STATUS_OK)
    throw EReadError(In.Name(), StatusReason(features));
  Layout& l = frame.layout;
  const auto width = static_cast<std::uint32_t>(config.input.width);
  const auto height = static_cast<std::uint32_t>(config.input.height);
  if (l.canvas_width == 0) {  // a simple file: the bitstream is the canvas
    l.canvas_width = l.width = width;
    l.canvas_height = l.height = height;
  } else if (width != l.width || height != l.height) {
    throw EReadError(In.Name(), Sentence<Refusal::WebpFrameSizeDiffers>(width, height, l.width, l.height));
  }
  CheckDecodedSize(In.Name(), l.canvas_width, l.canvas_height);

  TDecodedPicture picture;
  picture.Width = static_cast<int>(l.canvas_width);
  picture.Height = static_cast<int>(l.canvas_height);
  picture.Pixels.assign(std::size_t{l.canvas_width} * l.canvas_height, 0);
  // R G B A bytes are exactly a colour with alpha on top on this machine.
  const std::size_t stride = std::size_t{l.canvas_width} * 4;
  auto* bytes = reinterpret_cast<std::uint8_t*>(picture.Pixels.data());
  // Where the frame's decoded pixels go on the canvas: the whole frame, or
  // of a still picture only the part used (a crop's) and a margin.
  std::uint32_t x = l.x, y = l.y, across = l.width, down = l.height;
  const bool still = l.x == 0 && l.y == 0 && l.width == l.canvas_width &&
                     l.height == l.canvas_height;
  if (still && Hints.UsedWidth > 0 && Hints.UsedHeight > 0) {
    // The rest of the bitstream is left undecoded, as a picture cut there
    // would be; nothing of it is decoded where nothing of it is used.
    WebpPart part = WebpPartFor(width, height, Hints);
    // A lossy picture's alpha is unfiltered from its first row on, but
    // libwebp (1.2.4) starts a horizontally filtered alpha plane's
    // unfiltering at the crop's top as if nothing were above it: the part
    // of such a picture begins at the top.
    if (config.input.has_alpha && config.input.format != 2 && part.height > 0) {
      part.height += part.top;
      part.top = 0;
    }
    x = part.left, y = part.top, across = part.width, down = part.height;
    config.options.use_cropping = 1;
    config.options.crop_left = static_cast<int>(x);
    config.options.crop_top = static_cast<int>(y);
    config.options.crop_width = static_cast<int>(across);
    config.options.crop_height = static_cast<int>(down);
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba =
      bytes + std::size_t{y} * stride + std::size_t{x} * 4;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size =
      stride * (std::max(down, 1u) - 1) + std::size_t{across} * 4;
  const VP8StatusCode status =
      down == 0 || across == 0 ? VP8_STATUS_OK : WebPDecode(frame.data.data(), frame.data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  if (status != VP8_STATUS_OK)
    throw EReadError(In.Name(), StatusReason(status));

  const bool covers = l.width == l.canvas_width && l.height == l.canvas_height;
  picture.HasAlpha = Hints.KeepAlpha && (config.input.has_alpha || !covers);
  if (!picture.HasAlpha)
    for (TColor& c : picture.Pixels) c &= 0x00FFFFFF;
  picture.Colour.Icc = std::move(frame.icc);
  return picture;
}

namespace {

// An animated WebP's frames, composited on its canvas by libwebp's
// animation decoder (offsets, blending, disposal to the background, which
// leaves the canvas transparent), one at a time.
class WebpFrames final : public TPictureFrames {
 public:
  WebpFrames(String name, std::vector<std::uint8_t> data, std::size_t count,
             std::uint32_t width, std::uint32_t height, bool alpha, std::uint64_t in_flight,
             std::vector<std::uint8_t> icc)
      : name_(std::move(name)), data_(std::move(data)), count_(count), alpha_(alpha),
        in_flight_(in_flight), icc_(std::move(icc)) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
      throw EReadError(name_, Sentence<Refusal::WebpWrongLibrary>());
    // R G B A bytes are exactly a colour with alpha on top on this machine.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData webp{data_.data(), data_.size()};
    decoder_ = WebPAnimDecoderNew(&webp, &options);
    if (!decoder_) throw EReadError(name_, Sentence<Refusal::WebpAnimationUnreadable>());
    picture_.Width = static_cast<int>(width);
    picture_.Height = static_cast<int>(height);
    picture_.HasAlpha = alpha;
    picture_.Pixels.resize(std::size_t{width} * height);
  }
  ~WebpFrames() override { WebPAnimDecoderDelete(decoder_); }
  WebpFrames(const WebpFrames&) = delete;
  WebpFrames& operator=(const WebpFrames&) = delete;

  std::size_t Count() const override { return count_; }
  bool Unchanged() const override { return unchanged_; }
  std::optional<PixelRect> Changed() const override { return changed_; }
  std::uint64_t MemoryBytes() const override {
    return in_flight_ + data_.size() + (std::uint64_t{1} << 20);
  }

  const TDecodedPicture& Next(std::uint32_t& DelayMs) override {
    if (shown_ == count_) throw std::logic_error("WebP: more frames asked for than there are");
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder_, &canvas, &timestamp))
      throw EReadError(name_, Sentence<Refusal::WebpCorruptFrame>(shown_));
    // The decoder gives when each frame ends; a frame shows from the end of
    // the one before.
    DelayMs = static_cast<std::uint32_t>(std::max(timestamp - last_end_, 0));
    last_end_ = timestamp;
    ++shown_;
    // Without a profile the picture is the canvas as kept (alpha dropped
    // or not): where it is the same, nothing is done again.
    // Where it differs, only the rectangle that holds the changes is taken
    // (and told); with a profile the kept picture is no longer the canvas,
    // so every frame is taken whole.
    const TColor mask = alpha_ ? 0xFFFFFFFF : 0x00FFFFFF;
    changed_.reset();
    if (shown_ > 1 && icc_.empty()) {
      changed_ = ChangedPart(canvas, mask);
      unchanged_ = changed_->Empty();
      if (unchanged_) return picture_;
      const std::size_t width = static_cast<std::size_t>(picture_.Width);
      for (int y = changed_->y0; y < changed_->y1; ++y)
        for (int x = changed_->x0; x < changed_->x1; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
          TColor c;
          std::memcpy(&c, canvas + 4 * i, sizeof c);
          picture_.Pixels[i] = c & mask;
        }
      return picture_;
    }
    unchanged_ = false;
    std::memcpy(picture_.Pixels.data(), canvas, picture_.Pixels.size() * sizeof(TColor));
    if (!alpha_)
      for (TColor& c : picture_.Pixels) c &= 0x00FFFFFF;
    // Each frame is a picture of its own here: made sRGB as any picture is.
    picture_.Colour = {};
    picture_.Colour.Icc = icc_;
    ConvertToSrgb(picture_, name_);
    return picture_;
  }

 private:
  // The rectangle of the pixels of CANVAS (masked) that differ from the
  // picture kept; empty where none does.
  PixelRect ChangedPart(const std::uint8_t* canvas, TColor mask) const {
    const int width = picture_.Width;
    PixelRect part{width, picture_.Height, 0, 0};
    // Runs of pixels are first told apart as a whole, in a loop without a
    // branch that the compiler makes wide; only a run that differs is
    // looked at pixel by pixel.
    constexpr int kRun = 64;
    for (int y = 0; y < picture_.Height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      const TColor* kept = picture_.Pixels.data() + row;
      const std::uint8_t* now = canvas + 4 * row;
      for (int x0 = 0; x0 < width; x0 += kRun) {
        const int x1 = std::min(width, x0 + kRun);
        TColor differs = 0;
        for (int x = x0; x < x1; ++x) {
          TColor c;
          std::memcpy(&c, now + 4 * x, sizeof c);
          differs |= (c & mask) ^ kept[x];
        }
        if (!differs) continue;
        for (int x = x0; x < x1; ++x) {
          TColor c;
          std::memcpy(&c, now + 4 * x, sizeof c);
          if ((c & mask) == kept[x]) continue;
          part.x0 = std::min(part.x0, x);
          part.x1 = std::max(part.x1, x + 1);
          part.y0 = std::min(part.y0, y);
          part.y1 = y + 1;
        }
      }
    }
    return part.Empty() ? PixelRect{} : part;
  }

  String name_;
  std::vector<std::uint8_t> data_;  // the whole file, which libwebp reads from
  std::size_t count_, shown_ = 0;
  bool alpha_;
  std::uint64_t in_flight_;
  std::vector<std::uint8_t> icc_;
  WebPAnimDecoder* decoder_ = nullptr;
  TDecodedPicture picture_;
  int last_end_ = 0;
  bool unchanged_ = false;
  std::optional<PixelRect> changed_;
};

// The whole of a WebP file, as its RIFF header states its length: read in
// pieces, so that a stream's claimed length is never allocated ahead of
// its bytes. Refused as Chunks refuses it where it is cut short.
std::vector<std::uint8_t> WholeFile(TInputFile& in) {
  std::vector<std::uint8_t> data(12);
  if (in.Read(data.data(), 12) != 12) throw EReadError(in.Name(), Sentence<Refusal::WebpCutShort>());
  const std::uint64_t size = Le32(data.data() + 4) + std::uint64_t{8};
  if (size < 12 + 8)
    throw EReadError(in.Name(), Sentence<Refusal::WebpRiffSize>(size - 8));
  if (in.IsStream() && size > MaxStreamedAnimationBytes)
    throw EReadError(in.Name(), Sentence<Refusal::StreamedAnimationTooLarge>(
                                    in.Kind(), MaxStreamedAnimationBytes >> 20));
  if (in.Size() && size > *in.Size())
    throw EReadError(in.Name(), Sentence<Refusal::WebpCutShortHolds>(*in.Size(), size));
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;
  while (data.size() < size) {
    const std::size_t at = data.size();
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kPiece));
    data.resize(at + piece);
    if (in.Read(data.data() + at, piece) != piece)
      throw EReadError(in.Name(), Sentence<Refusal::WebpCutShort>());
  }
  return data;
}

}  // namespace

bool IsAnimatedWebp(TInputFile& In) {
  const auto head = In.PeekStart(21);
  return head.size() >= 21 && std::memcmp(head.data() + 12, "VP8X", 4) == 0 &&
         (head[20] & kAnimationFlag);
}

std::unique_ptr<TPictureFrames> OpenWebpFrames(TInputFile& In, const TDecodeHints& Hints) {
  if (!IsAnimatedWebp(In)) {
    TDecodedPicture picture = ReadWebp(In, Hints);
    ConvertToSrgb(picture, In.Name());
    return OneFrame(std::move(picture));
  }
  std::vector<std::uint8_t> data = WholeFile(In);
  // The chunks up to the first frame, as the still reader reads them: the
  // same refusals, and the profile it keeps.
  std::vector<std::uint8_t> icc;
  {
    TInputFile memory = TInputFile::FromMemory(data, In.Name());
    icc = std::move(ReadFirstFrame(memory).icc);
  }
  // The frames are counted and measured before any canvas is allocated.
  const WebPData webp{data.data(), data.size()};
  WebPDemuxer* demux = WebPDemux(&webp);
  if (!demux) throw EReadError(In.Name(), Sentence<Refusal::WebpChunksUnreadable>());
  const std::uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  const std::uint32_t count = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
  bool alpha = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG;
  std::uint64_t largest = 0;  // frame, in pixels
  WebPIterator frame;
  if (WebPDemuxGetFrame(demux, 1, &frame)) {
    do {
      largest = std::max(largest, std::uint64_t(frame.width) * std::uint64_t(frame.height));
      // Where no frame covers it, or a frame is cleared, the canvas shows
      // through transparent.
      const bool covers = frame.x_offset == 0 && frame.y_offset == 0 &&
                          std::uint32_t(frame.width) == width && std::uint32_t(frame.height) == height;
      alpha = alpha || !covers ||
              (frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND && frame.frame_num < frame.num_frames);
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  if (count == 0) throw EReadError(In.Name(), Sentence<Refusal::WebpAnimatedWithoutFrame>());
  CheckDecodedSize(In.Name(), width, height);
  // libwebp's canvas and the one it keeps disposed, this copy of it, and
  // the frame being decoded.
  const std::uint64_t canvas = std::uint64_t{4} * width * height;
  const std::uint64_t in_flight = 3 * canvas + 4 * largest;
  CheckAnimationBounds(In.Name(), count, in_flight, width, height);
  if (count == 1) {
    // One frame: a still picture, read as it is read without frames.
    TInputFile memory = TInputFile::FromMemory(data, In.Name());
    TDecodedPicture picture = ReadWebp(memory, Hints);
    ConvertToSrgb(picture, In.Name());
    return OneFrame(std::move(picture));
  }
  return std::make_unique<WebpFrames>(In.Name(), std::move(data), count, width, height,
                                      Hints.KeepAlpha && alpha, in_flight, std::move(icc));
}
