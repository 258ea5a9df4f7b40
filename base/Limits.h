// Every bound panelconv holds its inputs and outputs to, in one table: the
// readers, the writers, the help and the page take each number from here,
// so that a limit is changed in one place and said alike everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace limit {

inline constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

/// Pixels of a picture's width or height at most.
inline constexpr std::uint64_t PictureSide = 32768;
/// Bytes a picture may take decoded, at 4 a pixel.
inline constexpr std::uint64_t PictureBytes = 256 * MiB;
/// Frames of an animation, and of one C source, at most.
inline constexpr std::uint64_t Frames = 1000;
/// Bytes of decoded frames an animation may hold at once.
inline constexpr std::uint64_t FramesInFlightBytes = 64 * MiB;
/// An animation's frames times the pixels of its canvas: what its reader
/// may go over (a WebP's frames are composited and compared whole),
/// whatever the frames hold; converting goes over what each frame changed.
inline constexpr std::uint64_t AnimationPixels = std::uint64_t{1} << 30;
/// Bytes of an embedded colour profile, as stored (uncompressed).
inline constexpr std::uint64_t ProfileBytes = 4 * MiB;
/// Bytes LittleCMS may allocate to apply one profile.
inline constexpr std::uint64_t ProfileMemoryBytes = 64 * MiB;
/// Scans of a progressive JPEG at most.
inline constexpr std::uint64_t JpegScans = 500;
/// Times a JPEG's scans together may go over each of its blocks.
inline constexpr std::uint64_t JpegPasses = 64;
/// Bytes read from a stream (a pipe, a device) at most.
inline constexpr std::uint64_t StreamedBytes = 1024 * MiB;
/// Characters of a C source's array name at most.
inline constexpr std::uint64_t ArrayNameChars = 255;
/// Bytes of a C source comment's source name or options, before escaping.
inline constexpr std::uint64_t CommentBytes = 4096;
/// Pictures a batch converts at once at most, whatever -j asks.
inline constexpr std::uint64_t BatchJobs = 1024;
/// Bytes of any file the panel data writers make, and so a reader takes.
inline constexpr std::uint64_t PanelDataFileBytes = 64 * MiB;

}  // namespace limit

/// A limit as a face may show it: its name, its value, the unit of the
/// value, and what it bounds.
struct LimitRow {
  std::string_view name;
  std::uint64_t value;
  std::string_view unit;
  std::string_view bounds;
};

inline constexpr LimitRow LimitTable[] = {
    {"picture-side", limit::PictureSide, "pixels", "a picture's width or height"},
    {"picture-bytes", limit::PictureBytes, "bytes", "a picture decoded"},
    {"frames", limit::Frames, "frames", "an animation, and one C source"},
    {"frames-in-flight-bytes", limit::FramesInFlightBytes, "bytes",
     "an animation's decoded frames held at once"},
    {"animation-pixels", limit::AnimationPixels, "pixels",
     "an animation's frames times the pixels of its canvas"},
    {"profile-bytes", limit::ProfileBytes, "bytes", "an embedded colour profile"},
    {"profile-memory-bytes", limit::ProfileMemoryBytes, "bytes",
     "the memory to apply one colour profile"},
    {"jpeg-scans", limit::JpegScans, "scans", "a progressive JPEG"},
    {"jpeg-passes", limit::JpegPasses, "passes", "a JPEG's scans over each of its blocks"},
    {"streamed-bytes", limit::StreamedBytes, "bytes", "what is read from a stream"},
    {"array-name-chars", limit::ArrayNameChars, "characters", "a C source's array name"},
    {"comment-bytes", limit::CommentBytes, "bytes",
     "a C source comment's source name or options"},
    {"batch-jobs", limit::BatchJobs, "pictures", "a batch's pictures converted at once"},
    {"panel-data-file-bytes", limit::PanelDataFileBytes, "bytes",
     "a panel data file written or read back"},
};
