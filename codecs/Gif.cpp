#include "Gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GifWalkCounts.h"
#include "base/Refusals.h"
#include "base/SysUtils.h"

std::uint64_t& TGifWalkCounts::Blocks() {
  thread_local std::uint64_t blocks = 0;
  return blocks;
}
std::uint64_t& TGifWalkCounts::Records() {
  thread_local std::uint64_t records = 0;
  return records;
}

namespace {

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Where giflib's reads come from, and how the last of them ended.
struct Source {
  TInputFile& in;
  bool ended = false;  // the input ended before a read was done
  char failure[200] = "";
};

int ReadFromInput(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<Source*>(gif->UserData);
  std::size_t got = 0;
  // An exception must not cross giflib's frames: a short read is its error.
  try {
    got = source->in.Read(out, static_cast<std::size_t>(count));
  } catch (const EReadError& e) {
    std::snprintf(source->failure, sizeof source->failure, "%s",
                  e.Reason.c_str());
    return 0;
  }
  if (got < static_cast<std::size_t>(count)) source->ended = true;
  return static_cast<int>(got);
}

// LZW codes are at least 3 bits and stand for at most 4,096 pixels each: a
// file shorter than that for a frame's size cannot hold the frame.
std::uint64_t LeastBytesFor(std::uint64_t pixels) {
  return pixels * 3 / (8 * 4096);
}

// Bytes of In at an offset: from the first 64 KiB as peeked, and past them
// from a file.
bool ReadHeaderBytes(TInputFile& in, std::span<const std::uint8_t> head,
                     std::uint64_t at, std::uint8_t* out, std::size_t n) {
  if (at + n <= head.size()) {
    std::memcpy(out, head.data() + at, n);
    return true;
  }
  return in.ReadAt(at, out, n) == n;
}

// Bytes of a file at any offset, read through ReadAt a piece at a time:
// walking a file's blocks reads each piece once.
class Pieces {
 public:
  explicit Pieces(TInputFile& in) : in_(in), piece_(std::size_t{1} << 16) {}
  bool operator()(std::uint64_t at, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, ++at) {
      if (at < start_ || at >= start_ + size_) {
        start_ = at;
        size_ = in_.ReadAt(at, piece_.data(), piece_.size());
        if (size_ == 0) return false;
      }
      out[i] = piece_[static_cast<std::size_t>(at - start_)];
    }
    return true;
  }

 private:
  TInputFile& in_;
  std::vector<std::uint8_t> piece_;
  std::uint64_t start_ = 0, size_ = 0;
};

// What a frame's descriptor and the control extensions before it state,
// as the blocks are walked without decoding. The control is read twice
// over: as the bounds read it (a block of 4 bytes or more), and as giflib
// reads it for the frame drawn (exactly 4), so that a frame drawn from the
// walk shows as one found by giflib's own reading of the blocks.
struct FrameBlock {
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  int disposal = 0;
  bool transparent = false;
  // Where the descriptor's introducer (0x2C) lies in the file.
  std::uint64_t at = 0;
  // The control as drawn: TGifFrame's Transparent, Disposal and Delay.
  int drawn_transparent = -1, drawn_disposal = 0, drawn_delay = 0;
};

// A walk of a GIF's blocks from its screen on, as giflib reads them but
// without decoding any image data, that stops where its bytes give out and
// goes on later from the same place: the probe walks the first bytes, and
// opening the frames walks on from where it stopped, so that no block is
// walked twice and the frames are then read from where the walk found
// them.
struct GifWalk {
  std::uint64_t at = 0;     // the next byte to read; 0 before the screen's flags
  bool in_data = false;     // among the data blocks of a frame or extension
  bool ended = false;       // at the trailer, or at a block of no known kind
  std::uint64_t blocks = 0;  // walked so far: each block and each data block
  FrameBlock next;          // what the extensions so far state of the next frame
  std::vector<FrameBlock> frames;
};

// Walks on until Bytes(at, out, n), which reads the file, gives out, the
// walk ends, it holds MaxFrames frames, or (at a block) MaxBlocks blocks
// have been walked in all. Where bytes give out the walk stays where it
// was, to go on with other bytes.
template <class Bytes>
void WalkOn(GifWalk& w, Bytes&& bytes, std::size_t max_frames, std::uint64_t max_blocks) {
  std::uint8_t b[10];
  if (w.at == 0) {
    if (!bytes(10, b, 1)) return;
    w.at = 13;
    if (b[0] & 0x80) w.at += 3u << ((b[0] & 7) + 1);
  }
  while (!w.ended && w.frames.size() < max_frames) {
    if (!w.in_data) {
      if (w.blocks >= max_blocks) return;
      if (!bytes(w.at, b, 1)) return;
      if (b[0] == 0x3B) {
        w.ended = true;
        return;
      }
      if (b[0] == 0x2C) {
        if (!bytes(w.at + 1, b + 1, 9)) return;
        FrameBlock frame = w.next;
        frame.at = w.at;
        frame.left = U16(b + 1);
        frame.top = U16(b + 3);
        frame.width = U16(b + 5);
        frame.height = U16(b + 7);
        w.at += 10;
        if (b[9] & 0x80) w.at += 3u << ((b[9] & 7) + 1);
        w.at += 1;  // the LZW code size
        w.next = FrameBlock{};
        w.frames.push_back(frame);
      } else if (b[0] == 0x21) {
        if (!bytes(w.at + 1, b + 1, 1)) return;
        // A control extension's first block, which a later walk must see
        // whole: where it is cut short no frame follows it.
        if (b[1] == 0xF9 && !bytes(w.at + 2, b + 2, 5)) return;
        w.at += 2;  // the introducer and the label
        if (b[1] == 0xF9 && b[2] >= 4) {
          w.next.disposal = b[3] >> 2 & 7;
          w.next.transparent = b[3] & 1;
        }
        if (b[1] == 0xF9 && b[2] == 4) {
          w.next.drawn_disposal = b[3] >> 2 & 7;
          w.next.drawn_transparent = b[3] & 1 ? b[6] : -1;
          w.next.drawn_delay = U16(b + 4);
        }
      } else {
        w.ended = true;
        return;
      }
      w.in_data = true;
      ++w.blocks;
      TGifWalkCounts::Blocks()++;
    }
    // The data blocks, up to the empty one.
    for (;;) {
      if (!bytes(w.at, b, 1)) return;
      w.at += 1 + b[0];
      if (b[0] == 0) break;
      ++w.blocks;
      TGifWalkCounts::Blocks()++;
    }
    w.in_data = false;
  }
}

// What a walk over the whole file finds: enough to bound an animation and
// to size its buffers before a pixel is decoded.
struct Outline {
  std::uint32_t screen_width = 0, screen_height = 0;
  std::uint64_t frames = 0;  // counted up to one past MaxPictureFrames
  FrameBlock first;
  // The largest area restored to the previous picture, clipped to the
  // canvas, in pixels.
  std::uint64_t restored = 0;
  // A frame other than the last is disposed to the background, or the
  // first to the picture before it: transparency may appear later.
  bool clears = false;
};

// The outline of the frames Walk found. Where the walk stopped short, the
// frames are refused as giflib reaches the fault.
Outline OutlineOf(std::uint32_t screen_width, std::uint32_t screen_height, const GifWalk& walk) {
  Outline o;
  o.screen_width = screen_width;
  o.screen_height = screen_height;
  std::uint32_t width = o.screen_width, height = o.screen_height;
  bool disposes_to_background = false;  // the frame before the current one
  for (const FrameBlock& f : walk.frames) {
    if (o.frames == 0) {
      o.first = f;
      width = std::max(width, f.left + f.width);
      height = std::max(height, f.top + f.height);
      o.clears = f.disposal == 3;
    }
    o.clears = o.clears || disposes_to_background;
    disposes_to_background = f.disposal == 2;
    if (f.disposal == 3) {
      const std::uint64_t w = f.left < width ? std::min(f.width, width - f.left) : 0;
      const std::uint64_t h = f.top < height ? std::min(f.height, height - f.top) : 0;
      o.restored = std::max(o.restored, w * h);
    }
    ++o.frames;
  }
  // A first frame that is also the last restores nothing anyone sees.
  if (o.frames < 2) o.clears = false;
  return o;
}

// The rectangle of a frame that lies on the canvas, clipped.
struct Area {
  int left = 0, top = 0, width = 0, height = 0;
};

// The frames of a GIF drawn on its canvas as browsers draw them: a frame's
// pixels replace the canvas's but where its transparent index lets the
// canvas show, and once shown the frame is left, cleared to transparency
// (its disposal method 2) or replaced by what was there before it (3).
class Canvas {
 public:
  // Outside every frame the canvas is transparent, and shows the screen's
  // background colour where alpha is dropped. Alpha: the canvas holds
  // alpha, as the reader's hints and the file call for.
  Canvas(String name, int width, int height, TColor outside, bool alpha)
      : name_(std::move(name)), outside_(outside), opaque_(alpha ? 0xFF000000 : 0) {
    picture.Width = width;
    picture.Height = height;
    picture.HasAlpha = alpha;
    picture.Pixels.assign(std::size_t(width) * std::size_t(height), outside);
  }

  // Where Frame lies on the canvas.
  Area AreaOf(const TGifFrame& frame) const {
    Area a;
    a.left = std::min(frame.Left, picture.Width);
    a.top = std::min(frame.Top, picture.Height);
    a.width = std::min(frame.Width, picture.Width - a.left);
    a.height = std::min(frame.Height, picture.Height - a.top);
    return a;
  }

  // Draws the frame Reader has just given. The first frame's transparent
  // index shows its colour where alpha is dropped, as a still picture's
  // does; a later frame's leaves the canvas as it was.
  // Rows: of the frame's own rows, those above it are drawn at least (the
  // part of the canvas used lies above it), the rest of its data may be
  // left unread.
  void Draw(TGifReader& reader, const TGifFrame& frame, bool first,
            int rows = std::numeric_limits<int>::max()) {
    std::array<TColor, 256> colours;
    const int count = static_cast<int>(frame.Colours.size());
    for (int i = 0; i < 256; ++i)
      colours[std::size_t(i)] = i < count ? frame.Colours[std::size_t(i)] | opaque_ : outside_;
    // Past the table the transparent index names no colour and only lets
    // the canvas through.
    if (frame.Transparent >= 0 && frame.Transparent < 256)
      colours[std::size_t(frame.Transparent)] &= 0x00FFFFFF;
    const int keep = first ? -1 : frame.Transparent;
    const Area area = AreaOf(frame);
    reader.ReadRows(frame, [&](int y, std::span<const std::uint8_t> indexes) {
      for (std::size_t x = 0; x < indexes.size(); ++x) {
        const int index = indexes[x];
        if (index >= count && index != frame.Transparent)
          throw EReadError(name_, Sentence<Refusal::PaletteIndexOutside>(index, count));
      }
      if (y >= area.height) return;
      TColor* out = Row(area, y);
      // The first and last pixel of the row it changes, kept without a
      // branch; the changed rectangle grows once a row.
      int first_changed = area.width, last_changed = -1;
      for (int x = 0; x < area.width; ++x) {
        const int index = indexes[std::size_t(x)];
        if (index == keep) continue;
        const TColor colour = colours[std::size_t(index)];
        const bool differs = out[x] != colour;
        first_changed = differs && x < first_changed ? x : first_changed;
        last_changed = differs ? x : last_changed;
        out[x] = colour;
      }
      if (last_changed >= 0)
        Touch(area.left + first_changed, area.left + last_changed + 1, area.top + y);
    }, rows);
  }

  // Keeps the part of the canvas Frame will cover, to be restored when it
  // is disposed of by method 3.
  void Save(const TGifFrame& frame) {
    const Area area = AreaOf(frame);
    saved_.resize(std::size_t(area.width) * std::size_t(area.height));
    for (int y = 0; y < area.height; ++y)
      std::copy_n(Row(area, y), area.width, saved_.data() + std::size_t(y) * std::size_t(area.width));
  }

  // What becomes of Frame once shown, by its disposal method: 2 clears it
  // to transparency, 3 restores what Save kept; the others (1, none, and
  // those no method is defined for) leave it.
  void Dispose(const TGifFrame& frame) {
    const Area area = AreaOf(frame);
    for (int y = 0; y < area.height; ++y) {
      TColor* row = Row(area, y);
      // What Save kept exists only for disposal 3: no offset into nothing.
      const TColor* from =
          frame.Disposal == 3 ? saved_.data() + std::size_t(y) * std::size_t(area.width) : row;
      int first_changed = area.width, last_changed = -1;
      for (int x = 0; x < area.width; ++x) {
        const TColor colour = frame.Disposal == 2 ? outside_ : frame.Disposal == 3 ? from[x] : row[x];
        const bool differs = row[x] != colour;
        first_changed = differs && x < first_changed ? x : first_changed;
        last_changed = differs ? x : last_changed;
        row[x] = colour;
      }
      if (last_changed >= 0)
        Touch(area.left + first_changed, area.left + last_changed + 1, area.top + y);
    }
  }

  TDecodedPicture picture;
  // Whether Draw or Dispose changed a pixel since it was last cleared, and
  // the rectangle of those they changed.
  bool changed = false;
  PixelRect changed_area;

 private:
  // Pixels [x0, x1) of canvas row y changed.
  void Touch(int x0, int x1, int y) {
    if (!changed) changed_area = {x0, y, x1, y + 1};
    changed = true;
    changed_area.x0 = std::min(changed_area.x0, x0);
    changed_area.y0 = std::min(changed_area.y0, y);
    changed_area.x1 = std::max(changed_area.x1, x1);
    changed_area.y1 = std::max(changed_area.y1, y + 1);
  }

  TColor* Row(const Area& area, int y) {
    return picture.Pixels.data() + std::size_t(area.top + y) * std::size_t(picture.Width) +
           std::size_t(area.left);
  }

  String name_;
  TColor outside_, opaque_;
  std::vector<TColor> saved_;
};

// A frame too large for what is left of a file cannot be in it: refused
// before a canvas is drawn on.
void CheckFrameData(TInputFile& in, const TGifFrame& frame) {
  const std::uint64_t pixels = std::uint64_t(frame.Width) * std::uint64_t(frame.Height);
  if (in.Size() && LeastBytesFor(pixels) > *in.Size() - std::min(*in.Size(), in.Position()))
    throw EReadError(in.Name(), Sentence<Refusal::GifCutShortForFrame>());
}

// A GIF's frames, one at a time, on one canvas.
class GifFrames final : public TPictureFrames {
 public:
  // Held: a stream's bytes, read whole to be outlined, which the frames
  // are then read from; empty for a file, read where it is. Frames: where
  // the walk found each frame, and its control.
  GifFrames(TInputFile& in, std::vector<std::uint8_t> held, const Outline& outline,
            std::vector<FrameBlock> frames, const TDecodeHints& hints)
      : held_(std::move(held)), frames_(std::move(frames)), count_(outline.frames) {
    if (in.IsStream()) memory_.emplace(TInputFile::FromMemory(held_, in.Name()));
    file_ = memory_ ? &*memory_ : &in;
    const FrameBlock& f = outline.first;
    const std::int64_t width = std::max(outline.screen_width, f.left + f.width);
    const std::int64_t height = std::max(outline.screen_height, f.top + f.height);
    CheckDecodedSize(file_->Name(), width, height);
    // The canvas, the area kept for restoring, and a row of indexes.
    const std::uint64_t canvas = std::uint64_t{4} * std::uint64_t(width) * std::uint64_t(height);
    in_flight_ = canvas + 4 * outline.restored + std::uint64_t{f.width};
    CheckAnimationBounds(file_->Name(), count_, in_flight_, width, height);
    const bool covers = f.left == 0 && f.top == 0 && f.width == width && f.height == height;
    alpha_ = hints.KeepAlpha && (f.transparent || !covers || outline.clears);
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    reader_.emplace(*file_);
  }

  std::size_t Count() const override { return static_cast<std::size_t>(count_); }
  bool Unchanged() const override { return shown_ > 1 && !canvas_->changed; }
  std::optional<PixelRect> Changed() const override {
    if (shown_ <= 1) return std::nullopt;
    return canvas_->changed ? canvas_->changed_area : PixelRect{};
  }
  std::uint64_t MemoryBytes() const override {
    // And giflib's tables and the reading's buffers.
    return in_flight_ + held_.size() + (std::uint64_t{1} << 20);
  }

  const TDecodedPicture& Next(std::uint32_t& DelayMs) override {
    if (shown_ == count_) throw std::logic_error("GIF: more frames asked for than there are");
    if (canvas_) {
      canvas_->changed = false;
      canvas_->changed_area = {};
    }
    if (shown_ > 0) canvas_->Dispose(previous_);
    // Read where the walk found it, with the control the walk read: the
    // blocks before it are not walked again.
    const FrameBlock& found = frames_[static_cast<std::size_t>(shown_)];
    TGifFrame frame;
    frame.Transparent = found.drawn_transparent;
    frame.Disposal = found.drawn_disposal;
    frame.Delay = found.drawn_delay;
    if (!reader_->FrameAt(found.at, frame))
      throw EReadError(file_->Name(), Sentence<Refusal::GifEndsAfterFrames>(shown_, count_));
    if (frame.Colours.empty())
      throw EReadError(file_->Name(), Sentence<Refusal::GifFrameWithoutColours>());
    CheckFrameData(*file_, frame);
    if (!canvas_) canvas_.emplace(file_->Name(), width_, height_, reader_->Background(), alpha_);
    if (frame.Disposal == 3) canvas_->Save(frame);
    canvas_->Draw(*reader_, frame, shown_ == 0);
    frame.Colours.clear();
    previous_ = std::move(frame);
    ++shown_;
    DelayMs = static_cast<std::uint32_t>(previous_.Delay) * 10;
    return canvas_->picture;
  }

 private:
  std::vector<std::uint8_t> held_;
  std::vector<FrameBlock> frames_;
  std::optional<TInputFile> memory_;  // over held_, for a stream
  TInputFile* file_ = nullptr;        // what the frames are read from
  std::optional<TGifReader> reader_;
  std::uint64_t count_ = 0, shown_ = 0, in_flight_ = 0;
  int width_ = 0, height_ = 0;
  bool alpha_ = false;
  std::optional<Canvas> canvas_;
  TGifFrame previous_;
};

}  // namespace

struct TGifReader::State {
  explicit State(TInputFile& in) : source{in} {}
  Source source;
  GifFileType* gif = nullptr;
  // The image data of the frame last given is still to be read.
  bool pending = false;
  // ReadRows stopped within a frame's data: giflib cannot go on from there.
  bool stopped = false;
  std::vector<GifPixelType> line;

  const String& Name() const { return source.in.Name(); }

  [[noreturn]] void Fail(int error) const {
    if (*source.failure) throw EReadError(Name(), source.failure);
    switch (error) {
      case D_GIF_ERR_NOT_ENOUGH_MEM:
        throw std::bad_alloc();
      case D_GIF_ERR_IMAGE_DEFECT:
      case D_GIF_ERR_DATA_TOO_BIG:
        throw EReadError(Name(), Sentence<Refusal::GifCorruptImage>());
      case D_GIF_ERR_EOF_TOO_SOON:
        throw EReadError(Name(), Sentence<Refusal::GifImageEndsEarly>());
      case D_GIF_ERR_WRONG_RECORD:
        throw EReadError(Name(), Sentence<Refusal::GifUnknownBlock>());
      case D_GIF_ERR_NOT_GIF_FILE:
        throw EReadError(Name(), Sentence<Refusal::GifNotAFile>());
      default:
        break;
    }
    if (source.ended) throw EReadError(Name(), Sentence<Refusal::GifCutShort>());
    // giflib says "read failed" also for an LZW code size past 8 bits.
    if (error == D_GIF_ERR_READ_FAILED)
      throw EReadError(Name(), Sentence<Refusal::GifCodesTooWide>());
    const char* text = GifErrorString(error);
    throw EReadError(Name(), text ? text : Sentence<Refusal::GifError>(error));
  }
  void Check(int result) const {
    if (result == GIF_ERROR) Fail(gif->Error);
  }

  // Reads the image descriptor whose introducer was just read into Frame,
  // with its colour table (its own, else the global one).
  void ReadDescriptor(TGifFrame& frame) {
    Check(DGifGetImageDesc(gif));
    pending = true;
    // giflib keeps a record of every descriptor read, for DGifSlurp: the
    // records go at once, or a file of many frames would grow them
    // without end. Its count must go too, as its freeing leaves it.
    GifFreeSavedImages(gif);
    gif->ImageCount = 0;
    const GifImageDesc& d = gif->Image;
    frame.Left = d.Left;
    frame.Top = d.Top;
    frame.Width = d.Width;
    frame.Height = d.Height;
    frame.Interlaced = d.Interlace;
    if (const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap) {
      for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        frame.Colours.push_back(RGB(c.Red, c.Green, c.Blue));
      }
    }
  }

  // Reads past the image data of the frame last given.
  void SkipImageData() {
    int code_size = 0;
    GifByteType* block = nullptr;
    Check(DGifGetCode(gif, &code_size, &block));
    while (block) Check(DGifGetCodeNext(gif, &block));
    pending = false;
  }
};

TGifReader::TGifReader(TInputFile& In) : state_(std::make_unique<State>(In)) {
  int error = 0;
  state_->gif = DGifOpen(&state_->source, ReadFromInput, &error);
  if (!state_->gif) state_->Fail(error);
}

TGifReader::~TGifReader() { DGifCloseFile(state_->gif, nullptr); }

int TGifReader::ScreenWidth() const { return state_->gif->SWidth; }
int TGifReader::ScreenHeight() const { return state_->gif->SHeight; }

TColor TGifReader::Background() const {
  const GifFileType* gif = state_->gif;
  const ColorMapObject* map = gif->SColorMap;
  if (!map || gif->SBackGroundColor < 0 ||
      gif->SBackGroundColor >= map->ColorCount)
    return clBlack;
  const GifColorType& c = map->Colors[gif->SBackGroundColor];
  return RGB(c.Red, c.Green, c.Blue);
}

bool TGifReader::NextFrame(TGifFrame& Frame) {
  State& s = *state_;
  GifFileType* gif = s.gif;
  if (s.stopped) throw std::logic_error("GIF: no frame follows rows left unread");
  if (s.pending) s.SkipImageData();
  Frame = TGifFrame{};
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    ++TGifWalkCounts::Records();
    s.Check(DGifGetRecordType(gif, &type));
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      s.Check(DGifGetExtension(gif, &code, &block));
      GraphicsControlBlock control;
      if (code == GRAPHICS_EXT_FUNC_CODE && block &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        Frame.Transparent = control.TransparentColor;
        Frame.Disposal = control.DisposalMode;
        Frame.Delay = control.DelayTime;
      }
      while (block) s.Check(DGifGetExtensionNext(gif, &block));
      continue;
    }
    s.ReadDescriptor(Frame);
    return true;
  }
}

bool TGifReader::FrameAt(std::uint64_t At, TGifFrame& Frame) {
  State& s = *state_;
  TInputFile& in = s.source.in;
  // Whatever is left of the frame before, and the extensions, are passed
  // over unread: the walk has read what they state.
  if (in.Position() > At) throw std::logic_error("GIF: a frame asked for behind the reading");
  in.Skip(At - in.Position());
  s.pending = false;
  const int transparent = Frame.Transparent, disposal = Frame.Disposal, delay = Frame.Delay;
  Frame = TGifFrame{};
  Frame.Transparent = transparent;
  Frame.Disposal = disposal;
  Frame.Delay = delay;
  // The walk found a descriptor here; a file changed since may hold
  // another block, or end.
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  s.Check(DGifGetRecordType(s.gif, &type));
  if (type != IMAGE_DESC_RECORD_TYPE) return false;
  s.ReadDescriptor(Frame);
  return true;
}

void TGifReader::ReadRows(
    const TGifFrame& Frame,
    const std::function<void(int Y, std::span<const std::uint8_t> Indexes)>&
        Row,
    int Through) {
  State& s = *state_;
  if (Frame.Width <= 0 || Frame.Height <= 0) return;  // no rows: skipped later
  // The rows above Through, counted down as they come: LZW's codes run on
  // from row to row, so the rows stored before the last of them are read
  // too (in an interlaced frame the first three passes whole), and those
  // stored after it are not.
  int wanted = std::clamp(Through, 0, Frame.Height);
  if (wanted < Frame.Height) {
    s.pending = false;
    s.stopped = true;
  }
  if (wanted == 0) return;
  s.line.resize(static_cast<std::size_t>(Frame.Width));
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int passes = Frame.Interlaced ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int step = Frame.Interlaced ? kStep[pass] : 1;
    for (int y = Frame.Interlaced ? kStart[pass] : 0; y < Frame.Height;
         y += step) {
      s.Check(DGifGetLine(s.gif, s.line.data(), Frame.Width));
      Row(y, s.line);
      if (y < Through && --wanted == 0 && s.stopped) return;
    }
  }
  // The last row's reading went on past the rest of the frame's data.
  s.pending = false;
}

bool IsGifSignature(std::span<const std::uint8_t> Bytes) {
  return Bytes.size() >= 6 && (std::memcmp(Bytes.data(), "GIF87a", 6) == 0 ||
                               std::memcmp(Bytes.data(), "GIF89a", 6) == 0);
}

void ProbeGif(TInputFile& In, TPictureProbe& Probe) {
  const auto head = In.PeekStart(65536);
  if (head.size() < 13 || !IsGifSignature(head)) return;
  const std::uint32_t screen_w = U16(head.data() + 6), screen_h = U16(head.data() + 8);
  // Extensions up to the first image descriptor, as the reader meets
  // them, and on to a second one within the first bytes peeked: a large
  // first frame is not read through for a probe. A file of tiny blocks is
  // not walked on for ever.
  GifWalk walk;
  WalkOn(
      walk,
      [&](std::uint64_t at, std::uint8_t* out, std::size_t n) {
        if (!walk.frames.empty() && at + n > head.size()) return false;
        return ReadHeaderBytes(In, head, at, out, n);
      },
      2, 65536);
  if (!walk.frames.empty()) {
    const FrameBlock& f = walk.frames.front();
    Probe.Size = TPictureSize{std::max(screen_w, f.left + f.width),
                              std::max(screen_h, f.top + f.height)};
  }
  Probe.Animated = walk.frames.size() > 1;
  Probe.Header = std::move(walk);
}

TDecodedPicture ReadGif(TInputFile& In, const TDecodeHints& Hints) {
  TGifReader reader(In);
  TGifFrame frame;
  if (!reader.NextFrame(frame)) throw EReadError(In.Name(), Sentence<Refusal::GifWithoutFrame>());
  if (frame.Colours.empty()) throw EReadError(In.Name(), Sentence<Refusal::GifFrameWithoutColours>());
  const int width = std::max(reader.ScreenWidth(), frame.Left + frame.Width);
  const int height = std::max(reader.ScreenHeight(), frame.Top + frame.Height);
  CheckDecodedSize(In.Name(), width, height);
  CheckFrameData(In, frame);
  const bool covers =
      frame.Left == 0 && frame.Top == 0 && frame.Width == width && frame.Height == height;
  Canvas canvas(In.Name(), width, height, reader.Background(),
                Hints.KeepAlpha && (frame.Transparent >= 0 || !covers));
  // A part of the picture (a crop's) is drawn down to its last row and no
  // further: the rows below show the screen's background, and the rest of
  // the frame's data is left unread, as a picture cut there. Every row read
  // is checked as a whole read checks it.
  int rows = frame.Height;
  if (Hints.UsedWidth > 0 && Hints.UsedHeight > 0)
    rows = static_cast<int>(std::clamp<std::int64_t>(
        std::int64_t{Hints.UsedTop} + Hints.UsedHeight - frame.Top, 0, frame.Height));
  canvas.Draw(reader, frame, true, rows);
  return std::move(canvas.picture);
}

std::unique_ptr<TPictureFrames> OpenGifFrames(TInputFile& In, const TPictureProbe& Probe,
                                              const TDecodeHints& Hints) {
  // A stream's frames are counted before the first is decoded: its bytes
  // are read whole, as they come, to be walked and then decoded.
  std::vector<std::uint8_t> held;
  std::optional<TInputFile> memory;
  if (In.IsStream()) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t got = kPiece; got == kPiece;) {
      const std::size_t at = held.size();
      held.resize(at + kPiece);
      got = In.Read(held.data() + at, kPiece);
      held.resize(at + got);
      if (held.size() > MaxStreamedAnimationBytes)
        throw EReadError(In.Name(), Sentence<Refusal::StreamedAnimationTooLarge>(
                                        In.Kind(), MaxStreamedAnimationBytes >> 20));
    }
    memory.emplace(TInputFile::FromMemory(held, In.Name()));
  }
  TInputFile& file = memory ? *memory : In;
  // On from where the probe's walk stopped, over the whole file: the
  // bytes are the same, a stream's held from its first.
  GifWalk walk;
  if (const auto* probed = std::any_cast<GifWalk>(&Probe.Header)) walk = *probed;
  Pieces pieces(file);
  std::uint8_t screen[4];
  const bool has_screen = pieces(6, screen, 4);
  if (has_screen) WalkOn(walk, pieces, MaxPictureFrames + 1, std::numeric_limits<std::uint64_t>::max());
  const Outline outline =
      has_screen ? OutlineOf(U16(screen), U16(screen + 2), walk) : Outline{};
  // One frame, or none (refused as ever): a still picture, read as it is
  // read without frames.
  if (outline.frames < 2) return OneFrame(ReadGif(file, Hints));
  memory.reset();
  return std::make_unique<GifFrames>(In, std::move(held), outline, std::move(walk.frames), Hints);
}
