// Pictures read as frames: the first frame is the picture read without
// frames, alpha kept or dropped; an animation's frames are counted, with
// their delays, before one is decoded; alpha never leaks into a colour;
// and every picture refused without frames is refused with them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "codecs/Formats.h"
#include "codecs/GifWalkCounts.h"
#include "support/Cases.h"

namespace {

const std::string kData = PANELCONV_TEST_DATA "/";

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kData + folder))
    if (entry.path().extension() != ".py") files.push_back(folder + "/" + entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Where the pictures differ, or "" where they do not.
std::string Difference(const TDecodedPicture& got, const TDecodedPicture& want) {
  if (got.Width != want.Width || got.Height != want.Height)
    return std::to_string(got.Width) + " x " + std::to_string(got.Height) + " pixels, want " +
           std::to_string(want.Width) + " x " + std::to_string(want.Height);
  if (got.HasAlpha != want.HasAlpha) return got.HasAlpha ? "alpha, want none" : "no alpha";
  for (std::size_t i = 0; i < got.Pixels.size(); ++i) {
    if (got.Pixels[i] == want.Pixels[i]) continue;
    char text[100];
    std::snprintf(text, sizeof text, "pixel %zu is 0x%08X, want 0x%08X", i, got.Pixels[i],
                  want.Pixels[i]);
    return text;
  }
  return "";
}

TEST(Frames, TheFirstFrameIsThePictureReadWithout) {
  std::vector<std::string> files = FilesIn("codecs/gif");
  for (const char* folder : {"codecs/webp", "frames"})
    for (const std::string& file : FilesIn(folder)) files.push_back(file);
  files.push_back("fixtures/rgb24.png");
  files.push_back("fixtures/pal8.bmp");
  for (const std::string& file : files) {
    for (const bool alpha : {false, true}) {
      SCOPED_TRACE(file + (alpha ? " with alpha" : ""));
      TInputFile still_in = TInputFile::Open(kData + file);
      TDecodedPicture still;
      try {
        still = ReadPicture(still_in, {.KeepAlpha = alpha});
      } catch (const EReadError&) {
        TInputFile in = TInputFile::Open(kData + file);
        RefusalOf<EReadError>([&] {
          std::uint32_t delay_ms = 0;
          OpenPictureFrames(in, {.KeepAlpha = alpha})->Next(delay_ms);
        });
        continue;
      }
      TInputFile in = TInputFile::Open(kData + file);
      const auto frames = OpenPictureFrames(in, {.KeepAlpha = alpha});
      std::uint32_t delay_ms = 0;
      const TDecodedPicture& first = frames->Next(delay_ms);
      // A frame of an animation may hold alpha where a later frame makes
      // the picture transparent, though the first frame alone would not.
      if (first.HasAlpha && !still.HasAlpha && frames->Count() > 1) {
        TDecodedPicture opaque = first;
        for (TColor& c : opaque.Pixels) {
          EXPECT_EQ(c >> 24, 0xFFu);
          c &= 0x00FFFFFF;
        }
        opaque.HasAlpha = false;
        EXPECT_EQ(Difference(opaque, still), "");
      } else {
        EXPECT_EQ(Difference(first, still), "");
      }
    }
  }
}

struct Animation {
  const char* name;
  const char* file;
  std::vector<std::uint32_t> delays_ms;
};

const Animation kAnimations[] = {
    {"Gif", "frames/anim.gif", {100, 200, 50, 0, 655350, 0}},
    {"GifOfThree", "frames/three.gif", {0, 655350, 10}},
    {"Webp", "frames/anim.webp", {100, 40, 0, 1230, 70}},
    {"Still", "fixtures/rgb24.png", {0}},
    {"GifOfOneFrame", "codecs/gif/global-table.gif", {0}},
};

class Animations : public testing::TestWithParam<Animation> {};

TEST_P(Animations, CountsItsFramesAndTheirDelays) {
  const Animation& a = GetParam();
  for (const bool alpha : {false, true}) {
    TInputFile in = TInputFile::Open(kData + a.file);
    const auto frames = OpenPictureFrames(in, {.KeepAlpha = alpha});
    ASSERT_EQ(frames->Count(), a.delays_ms.size());
    EXPECT_GT(frames->MemoryBytes(), 0u);
    std::vector<std::uint32_t> delays;
    int width = 0, height = 0;
    for (std::size_t i = 0; i < frames->Count(); ++i) {
      std::uint32_t delay_ms = 1;
      const TDecodedPicture& frame = frames->Next(delay_ms);
      delays.push_back(delay_ms);
      if (i == 0) width = frame.Width, height = frame.Height;
      EXPECT_EQ(frame.Width, width);
      EXPECT_EQ(frame.Height, height);
      ASSERT_EQ(frame.Pixels.size(), std::size_t(width) * std::size_t(height));
      if (!alpha) {
        EXPECT_FALSE(frame.HasAlpha);
      }
      if (!frame.HasAlpha) {
        for (TColor c : frame.Pixels) ASSERT_EQ(c >> 24, 0u) << "frame " << i;
      }
    }
    EXPECT_EQ(delays, a.delays_ms);
  }
}

INSTANTIATE_NAMED_CASES(Frames, Animations, Animation, kAnimations);

// For the same reason.
TEST(Frames, WhatIsRefusedWithoutFramesIsRefusedWithThem) {
  for (const std::string& file : FilesIn("codecs/refused")) {
    SCOPED_TRACE(file);
    for (const bool alpha : {false, true}) {
      TInputFile still_in = TInputFile::Open(kData + file);
      const auto still = RefusalOf<EReadError>([&] { ReadPicture(still_in, {.KeepAlpha = alpha}); });
      TInputFile in = TInputFile::Open(kData + file);
      const auto refused = RefusalOf<EReadError>([&] {
        const auto frames = OpenPictureFrames(in, {.KeepAlpha = alpha});
        std::uint32_t delay_ms = 0;
        for (std::size_t i = 0; i < frames->Count(); ++i) frames->Next(delay_ms);
      });
      if (still && refused) {
        EXPECT_EQ(refused->Reason, still->Reason);
      }
    }
  }
}

// ---- The work an animation takes is bounded: frames times its canvas.

std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le24(unsigned v) { return Le16(v) + char(v >> 16 & 0xFF); }
std::string Le32(unsigned v) { return Le16(v) + Le16(v >> 16); }

// A GIF of Count frames of one white pixel each, on a black Width x Height
// screen, each at a place of its own or, Still, all at the first's.
std::string OnePixelGif(unsigned width, unsigned height, unsigned count, bool still = false) {
  std::string gif("GIF89a", 6);
  gif += Le16(width) + Le16(height);
  gif += std::string("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);
  for (unsigned i = 0; i < count; ++i) {
    gif += std::string("\x21\xF9\x04\x04\x01\x00\x00\x00\x2C", 9);  // keep it, 10 ms
    const unsigned at = still ? 0 : i;
    gif += Le16(at * 37 % width) + Le16(at * 91 % height) + Le16(1) + Le16(1) + '\0';
    // Codes of 3 bits: clear (4), index 1, end (5).
    gif += std::string("\x02\x02\x0C\x01\x00", 5);
  }
  return gif + ';';
}

// An animated WebP of Count frames of 2 x 2 white pixels each, on a
// Width x Height canvas: one lossless bitstream, placed anew in each or,
// Still, where the first is.
std::string TwoPixelWebp(unsigned width, unsigned height, unsigned count, bool still = false) {
  const std::string vp8l("VP8L\x11\x00\x00\x00\x2F\x01\x40\x00\x00\x07\xD0\xFF\xFE\xF7\xBF\xFF\x81\x88\xE8\x7F\x00\x00", 26);
  std::string chunks = "VP8X" + Le32(10) + std::string("\x02\0\0\0", 4) + Le24(width - 1) + Le24(height - 1);
  chunks += "ANIM" + Le32(6) + std::string("\0\0\0\xFF\0\0", 6);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned at = still ? 0 : i;
    const unsigned x = at * 38 % (width - 2) / 2, y = at * 92 % (height - 2) / 2;
    chunks += "ANMF" + Le32(16 + unsigned(vp8l.size())) + Le24(x) + Le24(y) + Le24(1) + Le24(1) +
              Le24(40) + '\0' + vp8l;
  }
  return "RIFF" + Le32(4 + unsigned(chunks.size())) + "WEBP" + chunks;
}

std::size_t FramesOf(const std::string& bytes, const std::string& name) {
  TInputFile in = TInputFile::FromMemory(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, name);
  const auto frames = OpenPictureFrames(in);
  std::uint32_t delay_ms = 0;
  const TDecodedPicture& first = frames->Next(delay_ms);
  EXPECT_EQ(first.Width, 1024);
  EXPECT_EQ(delay_ms, name.ends_with(".gif") ? 10u : 40u);
  return frames->Count();
}

TEST(Frames, TimesTheirCanvasAreBounded) {
  // 1,000 frames of a pixel each on 4000 x 4000 (23 KB) took 192 s with
  // --fit: every frame is the whole canvas, composited and converted.
  const struct {
    const char* name;
    std::string bytes;
    const char* refusal;  // null: opened
  } cases[] = {
      {"screen-4000.gif", OnePixelGif(4000, 4000, 1000),
       "1000 frames on a canvas of 4000 x 4000 pixels are 16000 megapixels to composite, more "
       "than the 1073 accepted"},
      {"canvas-2300.webp", TwoPixelWebp(2300, 2300, 1000),
       "1000 frames on a canvas of 2300 x 2300 pixels are 5290 megapixels to composite, more "
       "than the 1073 accepted"},
      // Within the 2^30 pixels, and just past them.
      {"screen-1024.gif", OnePixelGif(1024, 1024, 1000), nullptr},
      {"canvas-1024.webp", TwoPixelWebp(1024, 1024, 1000), nullptr},
      {"screen-1037.gif", OnePixelGif(1037, 1036, 1000),
       "1000 frames on a canvas of 1037 x 1036 pixels are 1075 megapixels to composite, more "
       "than the 1073 accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.refusal) {
      EXPECT_EQ(FramesOf(c.bytes, c.name), 1000u);
    } else if (const auto e = RefusalOf<EReadError>([&] { FramesOf(c.bytes, c.name); })) {
      EXPECT_EQ(e->Reason, c.refusal);
    }
  }
}

// A frame that leaves the canvas as it was is told, so that it is not
// converted again: the command line converts only the others.
TEST(Frames, ThatChangeNothingAreTold) {
  const struct {
    const char* name;
    std::string bytes;
    std::size_t unchanged;
  } cases[] = {
      {"moving.gif", OnePixelGif(300, 200, 50), 0},
      {"still.gif", OnePixelGif(300, 200, 50, true), 49},
      {"moving.webp", TwoPixelWebp(300, 200, 50), 0},
      {"still.webp", TwoPixelWebp(300, 200, 50, true), 49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool alpha : {false, true}) {
      TInputFile in = TInputFile::FromMemory(
          {reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()}, c.name);
      const auto frames = OpenPictureFrames(in, {.KeepAlpha = alpha});
      std::size_t unchanged = 0;
      std::vector<TColor> before;
      for (std::size_t i = 0; i < frames->Count(); ++i) {
        std::uint32_t delay_ms = 0;
        const TDecodedPicture& frame = frames->Next(delay_ms);
        // Told unchanged exactly where no pixel changed.
        EXPECT_EQ(frames->Unchanged(), i > 0 && frame.Pixels == before) << "frame " << i;
        unchanged += frames->Unchanged();
        before = frame.Pixels;
      }
      EXPECT_EQ(unchanged, c.unchanged);
    }
  }
}

// Its frames are counted before the first is decoded: from a pipe, an
// animation's bytes are held whole, no more than a still picture's pixels.
TEST(Frames, FromAPipeAreHeldNoMoreThanAStillPicture) {
  const auto from_pipe = [](const std::string& head, std::size_t filler) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t writer = fork();
    if (writer == 0) {
      close(fds[0]);
      signal(SIGPIPE, SIG_IGN);
      // Comment blocks of 255 bytes: a GIF that goes on without a frame.
      std::string blocks;
      while (blocks.size() < (std::size_t{1} << 20)) blocks += "\xFF" + std::string(255, 'c');
      bool open = write(fds[1], head.data(), head.size()) == ssize_t(head.size());
      for (std::size_t sent = 0; open && sent < filler; sent += blocks.size())
        open = write(fds[1], blocks.data(), blocks.size()) == ssize_t(blocks.size());
      _exit(0);
    }
    close(fds[1]);
    std::string reason;
    try {
      TInputFile in = TInputFile::FromDescriptor(fds[0], "pipe.gif");
      OpenPictureFrames(in);
    } catch (const EReadError& e) {
      reason = e.Reason;
    }
    close(fds[0]);
    waitpid(writer, nullptr, 0);
    return reason;
  };
  const char* held = "an animation from a pipe is held whole to count its frames, and this one is more "
                     "than 256 MiB: give it as a file";
  EXPECT_EQ(from_pipe(OnePixelGif(8, 8, 2).substr(0, 19) + "\x21\xFE", std::size_t{300} << 20), held);

  // A WebP tells its length first: refused before a byte more is read.
  std::string webp = TwoPixelWebp(300, 200, 2);
  webp.replace(4, 4, Le32(300u << 20));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], webp.data(), webp.size()), ssize_t(webp.size()));
  close(fds[1]);
  TInputFile in = TInputFile::FromDescriptor(fds[0], "pipe.webp");
  if (const auto e = RefusalOf<EReadError>([&] { OpenPictureFrames(in); })) {
    EXPECT_EQ(e->Reason, held);
  }
  close(fds[0]);
}

// A --frames GIF's blocks are walked once: opening the frames goes on from
// where the probe's walk stopped (also in the middle of an extension's data,
// past the first bytes it peeks), and every frame is then read where the walk
// found it, not by reading on through the blocks before it.
TEST(Frames, AGifsBlocksAreWalkedOnce) {
  // Blocks of OnePixelGif: each frame's control extension and descriptor,
  // each with one data block.
  const std::string fifty = OnePixelGif(300, 200, 50);
  std::string commented = OnePixelGif(8, 8, 1);
  commented.pop_back();  // the trailer
  commented += "\x21\xFE";
  for (int i = 0; i < 300; ++i) commented += "\xFF" + std::string(255, 'c');
  commented += '\0';
  commented += OnePixelGif(8, 8, 2).substr(19);  // its frames, without screen and table
  struct Case {
    const char* name;
    const std::string& bytes;
    std::uint64_t blocks;
    std::size_t frames;
  };
  for (const Case& c : {Case{"fifty frames", fifty, 4 * 50, 50},
                        Case{"a comment longer than the peeked bytes", commented, 4 * 3 + 1 + 300, 3}}) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (piped ? ", from a pipe" : ""));
      int fds[2] = {-1, -1};
      std::thread writer;
      std::optional<TInputFile> in;
      if (piped) {
        ASSERT_EQ(pipe(fds), 0);
        writer = std::thread([&] {
          std::size_t sent = 0;
          while (sent < c.bytes.size()) {
            const ssize_t n = write(fds[1], c.bytes.data() + sent, c.bytes.size() - sent);
            if (n <= 0) break;
            sent += std::size_t(n);
          }
          close(fds[1]);
        });
        in.emplace(TInputFile::FromDescriptor(fds[0], "walked.gif"));
      } else {
        in.emplace(TInputFile::FromMemory(
            {reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()}, "walked.gif"));
      }
      const std::uint64_t blocks = TGifWalkCounts::Blocks(), records = TGifWalkCounts::Records();
      const TPictureProbe probe = ProbePicture(*in);
      const auto frames = OpenPictureFrames(*in, probe);
      ASSERT_EQ(frames->Count(), c.frames);
      std::uint32_t delay_ms = 0;
      for (std::size_t i = 0; i < c.frames; ++i) {
        frames->Next(delay_ms);
        EXPECT_EQ(delay_ms, 10u);
      }
      EXPECT_EQ(TGifWalkCounts::Blocks() - blocks, c.blocks);
      EXPECT_EQ(TGifWalkCounts::Records() - records, 0u);
      if (piped) {
        writer.join();
        close(fds[0]);
      }
    }
  }
}

}  // namespace
