// The picture formats, in one table: it tells a source's format by its
// first bytes, names the formats in messages and the help, and says which
// formats a picture can be written as. Adding a format is one file, one
// row of the table and one line in CMakeLists.txt.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Picture.h"
#include "base/InputFile.h"

/// One picture format: how it is told, read, sized and written.
struct PictureFormat {
  /// As messages and the help name it: "bitmap", "PNG".
  std::string_view name;
  /// The endings of its file names, in lower case, the usual one first.
  std::vector<std::string_view> extensions;
  /// True when a file's first bytes (up to SignatureBytes) begin as this
  /// format's files do.
  bool (*sniff)(std::span<const std::uint8_t> bytes);
  /// Decodes a whole picture of this format as the hints allow; raises
  /// EReadError.
  TDecodedPicture (*read)(TInputFile& in, const TPictureProbe& probe,
                          const TDecodeHints& hints);
  /// Writes colours as a file of this format; null for a format only read.
  void (*write)(const String& file_name, const TColor* pixels, int width,
                int height);
  /// Fills the probe's Size, Animated and BufferBytes from one walk of the
  /// header, without consuming anything (before anything is read).
  void (*probe)(TInputFile& in, TPictureProbe& probe);
  /// Opens a picture of this format as its frames, composited as the
  /// format says and made sRGB, going on from what probe found of the same
  /// input (nothing read since); a still picture of it as one frame. Null
  /// for a format without animations, whose pictures are one frame read by
  /// read.
  std::unique_ptr<TPictureFrames> (*open_frames)(TInputFile& in, const TPictureProbe& probe,
                                                 const TDecodeHints& hints);
  /// Its reader decodes shrunk where the hints allow (a JPEG's DCT
  /// scaling), by ShrinkDenominator.
  bool decodes_shrunk;
};

/// How many of a file's first bytes the signatures are told by.
inline constexpr std::size_t SignatureBytes = 16;

/// Every format, the strongest signature first: the order they are tried in.
std::span<const PictureFormat> PictureFormats();

/// The formats in the order messages and the help list them: by name,
/// whatever its case.
std::vector<const PictureFormat*> FormatsByName();

/// Items joined for a sentence with Conjunction: "a", "a or b", "a, b or c".
String JoinedList(const std::vector<String>& Items,
                  std::string_view Conjunction);

/// The usual endings of the formats that can be written, in the table's
/// order, joined for a sentence: ".png or .bmp".
String WritableExtensions();

/// The format whose file names end as FileName does (in any case), among
/// those that can be written; null where there is none.
const PictureFormat* WritableFormatOf(const String& FileName);

/// Probes In before anything is read: its first bytes told once, its
/// header walked once, nothing consumed. Works on any TInputFile, a buffer
/// in memory as well as a file or a stream.
TPictureProbe ProbePicture(TInputFile& In);

/// Reads a picture of the format PROBE found (ProbePicture of the same In,
/// nothing read since). Raises EReadError naming the file and the cause,
/// also for a file of no format of the table.
TDecodedPicture ReadPicture(TInputFile& In, const TPictureProbe& Probe,
                            const TDecodeHints& Hints = {});

/// ReadPicture with a probe of its own, for one who asks nothing before.
TDecodedPicture ReadPicture(TInputFile& In, const TDecodeHints& Hints = {});

/// A picture of the format PROBE found as frames: an animation's one at a
/// time, a still picture as one frame. In must outlive the result. Raises
/// EReadError as ReadPicture does, and for an animation beyond
/// CheckAnimationBounds.
std::unique_ptr<TPictureFrames> OpenPictureFrames(TInputFile& In, const TPictureProbe& Probe,
                                                  const TDecodeHints& Hints = {});

/// OpenPictureFrames with a probe of its own.
std::unique_ptr<TPictureFrames> OpenPictureFrames(TInputFile& In,
                                                  const TDecodeHints& Hints = {});

/// ProbePicture(In).Size.
std::optional<TPictureSize> PeekPictureSize(TInputFile& In);

/// ProbePicture(In).DecodingBytes.
std::uint64_t DecodingBytes(TInputFile& In);

/// The most memory decoding the picture Probe tells of takes with Hints:
/// its DecodingBytes, with a picture that its reader decodes shrunk counted
/// at the size it is decoded at, as a batch's memory budget holds it.
std::uint64_t DecodingBytes(const TPictureProbe& Probe, const TDecodeHints& Hints);
