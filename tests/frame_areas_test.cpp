// An animation's frames prepared one after another, each recomputed only
// where its canvas changed: every frame's area and bytes are those of the
// frame prepared whole, for every placement, with alpha and without, over
// GIF's disposal methods and WebP's; the readers tell every changed pixel;
// and a frame touching one pixel costs a few positions, not the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codecs/Formats.h"
#include "conversion/PanelPass.h"
#include "panel/PanelFormats.h"
#include "support/Cases.h"
#include "support/Scratch.h"

namespace {

const std::string kData = PANELCONV_TEST_DATA "/";

std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le24(unsigned v) { return Le16(v) + char(v >> 16 & 0xFF); }
std::string Le32(unsigned v) { return Le16(v) + Le16(v >> 16); }

// ---- Animations written block by block.

struct GifFrame {
  unsigned left, top, width, height;
  unsigned disposal = 1;  // 1 keep, 2 clear to the background, 3 restore
  int transparent = -1;   // the index that lets the canvas through, or none
  std::function<unsigned(unsigned, unsigned)> index = [](unsigned, unsigned) { return 1u; };
};

// GIF image data for 8-bit indexes without compression: every index a
// 9-bit code, the table cleared before it would grow a bit.
std::string Lzw(const std::vector<unsigned>& indexes) {
  std::vector<unsigned> codes{256};
  unsigned run = 0;
  for (const unsigned i : indexes) {
    if (run == 250) codes.push_back(256), run = 0;
    codes.push_back(i);
    ++run;
  }
  codes.push_back(257);
  std::string data;
  unsigned acc = 0, bits = 0;
  for (const unsigned c : codes) {
    acc |= c << bits;
    bits += 9;
    for (; bits >= 8; bits -= 8, acc >>= 8) data += char(acc & 0xFF);
  }
  if (bits) data += char(acc);
  std::string out(1, '\x08');
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::string piece = data.substr(at, 255);
    out += char(piece.size()) + piece;
  }
  return out + '\0';
}

// A GIF of FRAMES on a WIDTH x HEIGHT screen, with a global table of 256
// colours all different in their upper four bits somewhere.
std::string Gif(unsigned width, unsigned height, const std::vector<GifFrame>& frames) {
  std::string gif = "GIF89a" + Le16(width) + Le16(height) + std::string("\xF7\x00\x00", 3);
  for (unsigned i = 0; i < 256; ++i)
    gif += std::string{char(i * 37 + 11), char(i * 91 + 160), char(255 - i * 53)};
  for (const GifFrame& f : frames) {
    const unsigned flags = f.disposal << 2 | (f.transparent >= 0 ? 1 : 0);
    gif += std::string("\x21\xF9\x04", 3) + char(flags) + Le16(1) +
           char(f.transparent >= 0 ? f.transparent : 0) + '\0';
    gif += '\x2C' + Le16(f.left) + Le16(f.top) + Le16(f.width) + Le16(f.height) + '\0';
    std::vector<unsigned> indexes;
    for (unsigned y = 0; y < f.height; ++y)
      for (unsigned x = 0; x < f.width; ++x) indexes.push_back(f.index(x, y) & 0xFF);
    gif += Lzw(indexes);
  }
  return gif + ';';
}

// One frame of a pixel at each place, kept.
std::vector<GifFrame> Pixels(const std::vector<std::pair<unsigned, unsigned>>& places) {
  std::vector<GifFrame> frames{{0, 0, 1, 1}};
  unsigned colour = 2;
  for (const auto& [x, y] : places)
    frames.push_back({x, y, 1, 1, 1, -1, [c = colour++](unsigned, unsigned) { return c; }});
  return frames;
}

// The corners, the middles of the edges and the centre.
std::vector<std::pair<unsigned, unsigned>> Landmarks(unsigned w, unsigned h) {
  return {{0, 0},         {w - 1, 0},     {0, h - 1},     {w - 1, h - 1}, {w / 2, 0},
          {0, h / 2},     {w - 1, h / 2}, {w / 2, h - 1}, {w / 2, h / 2}, {1, 1},
          {w - 2, h - 2}, {w / 2 + 1, h / 2}};
}

// A pixel walked along a row and down a column a step at a time, through
// every phase of the filter against the output pixels, and squares about
// the filter's reach.
std::vector<GifFrame> Walk(unsigned w, unsigned h) {
  std::vector<GifFrame> frames{{0, 0, w, h, 1, -1, [](unsigned x, unsigned y) { return x * 7 + y * 13; }}};
  for (unsigned x = 0; x < w; x += 1 + w / 16)
    frames.push_back({x, h / 3, 1, 1, 1, -1, [x](unsigned, unsigned) { return x + 3; }});
  for (unsigned y = 0; y < h; y += 1 + h / 16)
    frames.push_back({w / 3, y, 1, 1, 1, -1, [y](unsigned, unsigned) { return y + 5; }});
  for (unsigned side = 2; side <= 12 && side < w && side < h; side += 5)
    frames.push_back({w - side, h - side, side, side, 1, -1, [](unsigned x, unsigned y) { return x ^ y; }});
  return frames;
}

// Frames with transparent holes, disposed of by each method in turn.
std::vector<GifFrame> Disposals(unsigned w, unsigned h) {
  std::vector<GifFrame> frames{{0, 0, w, h, 1, 0, [](unsigned x, unsigned y) { return (x + y) % 5; }}};
  const auto holes = [](unsigned x, unsigned y) { return (x * 3 + y) % 4 == 0 ? 0u : 9 + x % 3; };
  for (unsigned i = 0; i < 9; ++i) {
    const unsigned left = (i * 29) % (w - 6), top = (i * 17) % (h - 5);
    frames.push_back({left, top, 6, 5, 1 + i % 3, 0, holes});
  }
  frames.push_back({0, 0, 1, 1, 2, 0, [](unsigned, unsigned) { return 7u; }});
  frames.push_back({w - 1, h - 1, 1, 1, 3, 0, [](unsigned, unsigned) { return 8u; }});
  frames.push_back({0, 0, 1, 1, 1, 0, [](unsigned, unsigned) { return 0u; }});
  return frames;
}

struct WebpFrame {
  unsigned x, y;  // even
  bool dispose = false, blend = true;
};

// An animated WebP of one 2 x 2 lossless bitstream placed in each frame.
std::string Webp(unsigned width, unsigned height, const std::vector<WebpFrame>& frames) {
  const std::string vp8l("VP8L\x11\x00\x00\x00\x2F\x01\x40\x00\x00\x07\xD0\xFF\xFE\xF7\xBF\xFF\x81\x88\xE8\x7F\x00\x00", 26);
  std::string chunks = "VP8X" + Le32(10) + std::string("\x12\0\0\0", 4) + Le24(width - 1) + Le24(height - 1);
  chunks += "ANIM" + Le32(6) + std::string("\0\0\0\0\0\0", 6);
  for (const WebpFrame& f : frames) {
    const char flags = char((f.blend ? 0 : 2) | (f.dispose ? 1 : 0));
    chunks += "ANMF" + Le32(16 + unsigned(vp8l.size())) + Le24(f.x / 2) + Le24(f.y / 2) + Le24(1) +
              Le24(1) + Le24(40) + flags + vp8l;
  }
  return "RIFF" + Le32(4 + unsigned(chunks.size())) + "WEBP" + chunks;
}

std::vector<WebpFrame> WebpCorners(unsigned w, unsigned h, bool dispose) {
  std::vector<WebpFrame> frames;
  for (const auto& [x, y] : Landmarks(w, h))
    frames.push_back({std::min(x, w - 2) & ~1u, std::min(y, h - 2) & ~1u, dispose});
  for (unsigned x = 0; x + 2 <= w; x += 2 + w / 10 * 2) frames.push_back({x, h / 2 & ~1u, dispose});
  return frames;
}

struct Animation {
  std::string name, bytes;
};

std::vector<Animation> Animations() {
  std::vector<Animation> all = {
      {"corners 300 x 200.gif", Gif(300, 200, Pixels(Landmarks(300, 200)))},
      {"corners 60 x 40.gif", Gif(60, 40, Pixels(Landmarks(60, 40)))},
      {"corners 98 x 67.gif", Gif(98, 67, Pixels(Landmarks(98, 67)))},
      {"corners 103 x 500.gif", Gif(103, 500, Pixels(Landmarks(103, 500)))},
      {"walk 200 x 140.gif", Gif(200, 140, Walk(200, 140))},
      {"walk 37 x 29.gif", Gif(37, 29, Walk(37, 29))},
      {"walk 400 x 60.gif", Gif(400, 60, Walk(400, 60))},
      {"disposals 120 x 80.gif", Gif(120, 80, Disposals(120, 80))},
      {"disposals 40 x 30.gif", Gif(40, 30, Disposals(40, 30))},
      {"kept 200 x 130.webp", Webp(200, 130, WebpCorners(200, 130, false))},
      {"disposed 200 x 130.webp", Webp(200, 130, WebpCorners(200, 130, true))},
      {"disposed 50 x 36.webp", Webp(50, 36, WebpCorners(50, 36, true))},
  };
  // The readers' fixtures, but those they refuse.
  std::vector<std::string> files;
  for (const char* folder : {"codecs/gif", "codecs/webp", "frames"})
    for (const auto& entry : std::filesystem::directory_iterator(kData + folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".gif" || ext == ".webp")
        files.push_back(std::string(folder) + "/" + entry.path().filename().string());
    }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    try {
      TInputFile in = TInputFile::Open(kData + file);
      const auto frames = OpenPictureFrames(in, {.KeepAlpha = true});
      for (std::size_t i = 0; i < frames->Count(); ++i) {
        std::uint32_t delay_ms = 0;
        frames->Next(delay_ms);
      }
    } catch (const EReadError&) {
      continue;
    }
    all.push_back({file, ReadFile(kData + file)});
  }
  return all;
}

struct OptionSet {
  const char* name;
  PanelOptions options;
};

PanelOptions With(Placement placement, std::optional<std::uint32_t> background = {},
                  LevelMode levels = LevelMode::Cut) {
  return {{placement, background}, levels, {}};
}

// Every placement; with a background alpha is kept and composited.
const OptionSet kOptionSets[] = {
    {"top-left", With(Crop{})},
    {"--crop 5,3 --background", With(Crop{5, 3}, 0x604020)},
    {"--fit", With(Fit{})},
    {"--fit --background", With(Fit{}, 0x204060)},
    {"--fill", With(Fill{})},
    {"--fill --background", With(Fill{}, 0x808080)},
    {"--stretch", With(Stretch{})},
    {"--stretch --background", With(Stretch{}, 0xFFFFFF)},
};

std::unique_ptr<TPictureFrames> Open(TInputFile& in, const PanelOptions& options) {
  const TPictureProbe probe = ProbePicture(in);
  return OpenPictureFrames(in, probe, DecodeHintsFor(probe.Size, options));
}

TInputFile InMemory(const Animation& a) {
  return TInputFile::FromMemory(
      {reinterpret_cast<const std::uint8_t*>(a.bytes.data()), a.bytes.size()}, a.name);
}

// The rectangle of the pixels that differ, or an empty one.
PixelRect Differing(const std::vector<TColor>& before, const TDecodedPicture& now) {
  PixelRect r{now.Width, now.Height, 0, 0};
  for (int y = 0; y < now.Height; ++y)
    for (int x = 0; x < now.Width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(now.Width) + std::size_t(x);
      if (before[i] == now.Pixels[i]) continue;
      r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x + 1), y + 1};
    }
  return r.Empty() ? PixelRect{} : r;
}

// The readers tell exactly the rectangle of the pixels a frame changed.
TEST(FrameAreas, TheReadersTellWhereACanvasChanged) {
  for (const Animation& a : Animations()) {
    for (const bool alpha : {false, true}) {
      SCOPED_TRACE(a.name + (alpha ? " with alpha" : ""));
      TInputFile in = InMemory(a);
      const auto frames = OpenPictureFrames(in, {.KeepAlpha = alpha});
      std::vector<TColor> before;
      std::size_t told = 0;
      for (std::size_t i = 0; i < frames->Count(); ++i) {
        std::uint32_t delay_ms = 0;
        const TDecodedPicture& frame = frames->Next(delay_ms);
        const std::optional<PixelRect> changed = frames->Changed();
        if (i == 0) {
          EXPECT_FALSE(changed);
        }
        if (changed) {
          ++told;
          const PixelRect want = Differing(before, frame);
          EXPECT_EQ(*changed, want) << "frame " << i << ": told " << changed->x0 << ","
                                    << changed->y0 << " to " << changed->x1 << "," << changed->y1;
          EXPECT_EQ(frames->Unchanged(), want.Empty()) << "frame " << i;
        }
        before = frame.Pixels;
      }
      // Only a WebP with a profile takes every frame whole.
      if (a.name.find("icc") == std::string::npos && a.name.find("adobe") == std::string::npos) {
        EXPECT_EQ(told, frames->Count() - 1);
      }
    }
  }
}

// Every frame's area and bytes, prepared only where its canvas changed,
// are those of the frame prepared whole.
TEST(FrameAreas, EveryFrameIsThatPreparedWhole) {
  for (const Animation& a : Animations()) {
    for (const OptionSet& set : kOptionSets) {
      SCOPED_TRACE(a.name + ", " + set.name);
      TInputFile in = InMemory(a);
      const auto frames = Open(in, set.options);
      // The levels take nothing else of a frame than its area (and the
      // frame before's): equal areas give equal bytes, which the command
      // line's test below checks too.
      FramePreparer preparer(set.options.prepare);
      for (std::size_t i = 0; i < frames->Count(); ++i) {
        std::uint32_t delay_ms = 0;
        const TDecodedPicture& frame = frames->Next(delay_ms);
        const PreparedArea& got = preparer.Prepare(frame, frames->Changed());
        const PreparedArea want = PreparePanelArea(frame, set.options.prepare);
        ASSERT_EQ(got.colours, want.colours) << "frame " << i;
        ASSERT_EQ(got.covered, want.covered) << "frame " << i;
      }
    }
  }
}

// The command line's --frames writes those bytes: each frame file is the
// frame's pass prepared whole.
TEST(FrameAreas, TheCommandLineWritesTheFramesPreparedWhole) {
  const Animation cases[] = {
      {"disposals.gif", Gif(120, 80, Disposals(120, 80))},
      {"disposed.webp", Webp(300, 200, WebpCorners(300, 200, true))},
  };
  const struct {
    const char* args;
    PanelOptions options;
  } runs[] = {
      {"--fit --background '#204060'", With(Fit{}, 0x604020)},
      {"--fill --levels diffusion", With(Fill{}, {}, LevelMode::Diffusion)},
      {"--stretch --background '#FFFFFF'", With(Stretch{}, 0xFFFFFF)},
      {"--crop 3,2", With(Crop{3, 2})},
  };
  for (const Animation& a : cases) {
    for (const auto& run : runs) {
      SCOPED_TRACE(a.name + " " + run.args);
      ScratchDir dir;
      const std::string source = dir / a.name;
      WriteFile(source, a.bytes);
      const std::string command = std::string("'") + PANELCONV_CLI + "' --frames --format binary " +
                                  run.args + " '" + source + "' '" + (dir / "out.bin") + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      TInputFile in = InMemory(a);
      const auto frames = Open(in, run.options);
      FrameMemory whole;
      for (std::size_t i = 0; i < frames->Count(); ++i) {
        std::uint32_t delay_ms = 0;
        const TDecodedPicture& frame = frames->Next(delay_ms);
        const PanelPass want = RunPanelPass(frame, run.options, {}, &whole);
        char name[32];
        std::snprintf(name, sizeof name, "out-%03zu.bin", i);
        ASSERT_EQ(ReadFile(dir / name), PanelFormatRowOf(PanelFormat::Binary).file_of(want.bytes))
            << "frame " << i;
      }
    }
  }
}

// The work is bounded by what the frames change: on 1024 x 1024, a frame
// of one pixel costs the filter's reach around it, not a resample of the
// canvas; a frame that changes everything is prepared whole.
TEST(FrameAreas, AOnePixelFrameCostsAFewPositions) {
  std::vector<std::pair<unsigned, unsigned>> places;
  for (unsigned i = 1; i < 60; ++i) places.push_back({i * 37 % 1024, i * 91 % 1024});
  const Animation pixels{"pixels.gif", Gif(1024, 1024, Pixels(places))};
  const Animation full{"full.gif", Gif(200, 150, {{0, 0, 200, 150, 1, -1, [](unsigned x, unsigned) { return x; }},
                                                  {0, 0, 200, 150, 1, -1, [](unsigned, unsigned y) { return y; }}})};
  const struct {
    const char* name;
    const Animation& animation;
    PanelOptions options;
    std::uint64_t whole, most_positions;
  } cases[] = {
      // 5 x 5 outputs at most where Catmull-Rom reaches from a pixel, and
      // the first frame whole.
      {"--fit", pixels, With(Fit{}), 1, PanelArea + 59 * 25},
      {"--fill --background", pixels, With(Fill{}, 0), 1, PanelArea + 59 * 25},
      {"top-left", pixels, With(Crop{}), 1, PanelArea + 59},
      {"every pixel anew, --fit", full, With(Fit{}), 2, 2 * PanelArea},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInputFile in = InMemory(c.animation);
    const auto frames = Open(in, c.options);
    FramePreparer preparer(c.options.prepare);
    for (std::size_t i = 0; i < frames->Count(); ++i) {
      std::uint32_t delay_ms = 0;
      const TDecodedPicture& frame = frames->Next(delay_ms);
      preparer.Prepare(frame, frames->Changed());
    }
    EXPECT_EQ(preparer.Done().whole, c.whole);
    EXPECT_LE(preparer.Done().positions, c.most_positions);
  }
}

}  // namespace
