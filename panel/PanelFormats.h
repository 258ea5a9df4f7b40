// The three forms panel data is handed out in: the text of PanelData.h, the
// raw bytes for flashing, and a C source file (with its header) that a
// firmware build compiles. All of them carry the same 9,849 bytes, so every
// conversion goes through those bytes and the text's own encoder. Pure
// computation on memory: reading and writing files is the caller's part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "panel/PanelData.h"
#include "base/Limits.h"

/// Frames in one C source at most: an animation longer than this is refused.
inline constexpr std::size_t PanelMaxFrames = limit::Frames;
/// Characters in a C source's array name at most.
inline constexpr std::size_t PanelMaxNameSize = limit::ArrayNameChars;
/// Bytes of a comment's source name or options at most, before escaping.
inline constexpr std::size_t PanelMaxCommentSize = limit::CommentBytes;
/// Bytes of any file the writers produce at most; a reader need not take in
/// more than this (plus one, to see that a file is longer).
inline constexpr std::size_t PanelDataMaxFileSize = limit::PanelDataFileBytes;

enum class PanelFormat { Text, C, Binary };

/// One form panel data is handed out in: its name on the command line, the
/// extension of its files (with its dot), what a file of it is called in
/// messages ("the text"), a few words for the help, and the whole file of
/// one picture's bytes; null for C, whose file also names its array.
struct PanelFormatRow {
  PanelFormat format;
  std::string_view name, extension, what, summary;
  std::string (*file_of)(const PanelBytes& bytes);
};

/// The forms, in the order the help lists them.
extern const std::span<const PanelFormatRow> PanelFormatTable;
/// The row of FORMAT.
const PanelFormatRow& PanelFormatRowOf(PanelFormat format);

/// The format spelled as on the command line ("text", "c", "binary").
std::optional<PanelFormat> PanelFormatNamed(std::string_view name);
/// How the command line spells the format.
std::string_view PanelFormatName(PanelFormat format);
/// The extension a file of the format gets, with its dot: .txt, .c, .bin.
std::string_view PanelFormatExtension(PanelFormat format);
/// A path's file name without its folder and its last extension; a leading
/// dot starts the name (".png" stays ".png"). Outputs and arrays are named so.
std::string_view FileStem(std::string_view path);

// ---- One picture's bytes, text and colours ----

/// The bytes a complete text spells; throws std::logic_error when incomplete.
PanelBytes PanelBytesOf(const PanelText& text);
/// The text of the bytes: 67 lines of 147 literals, each line CR LF.
std::string PanelTextOf(const PanelBytes& bytes);
/// The colours the bytes stand for, as DecodePanelText gives them.
std::vector<std::uint32_t> PanelColoursOf(const PanelBytes& bytes);
/// The binary form: the bytes themselves, viewed as characters for writing.
std::string_view PanelBinaryOf(const PanelBytes& bytes);

// ---- C source ----

/// Why NAME cannot name a C source's array, or empty when it can: it must be
/// [A-Za-z][A-Za-z0-9_]*, not end in '_' nor hold "__", be no C or C++
/// keyword and nothing <stdint.h>, C or C++ reserve, and not "main".
std::string PanelNameProblem(std::string_view name);

/// The array name a C source gets from its picture's path. In the base name
/// with its last extension dropped, every run of characters outside
/// [A-Za-z0-9_] (any non-ASCII character among them) and of '_' becomes one
/// '_', and '_' at either end goes; the result is cut to PanelMaxNameSize.
/// Nothing left gives "panel"; a result that starts with a digit or that
/// PanelNameProblem refuses gets the prefix "img_".
std::string PanelNameFrom(std::string_view path);

/// TEXT made safe inside the writers' comments, in printable ASCII: '\',
/// bytes outside 0x20-0x7E, and the second character of "*/", "/*" and "??"
/// (which could end the comment, warn, or form a trigraph) become \xHH.
std::string EscapeForComment(std::string_view text);

/// How an animation's frames are laid out in a C source.
enum class PanelFramesLayout {
  Arrays,  // NAME_000, NAME_001, ... and a table of pointers NAME[FRAMES]
  Grid,    // NAME[FRAMES][9849]: one object, too big for 8- and 16-bit targets
};
/// "arrays", "grid"; and the layout of such a name.
std::string_view PanelFramesLayoutName(PanelFramesLayout layout);
std::optional<PanelFramesLayout> PanelFramesLayoutNamed(std::string_view name);

/// Alignments --align takes: powers of two up to this.
inline constexpr unsigned PanelMaxAlign = 64;
/// Why ALIGN cannot be a C source's alignment, or empty when it can.
std::string PanelAlignProblem(unsigned align);

/// What a C source says besides its bytes.
struct PanelCInfo {
  std::string name;       // the array's name; PanelNameProblem(name) is empty
  std::string source;     // the picture's base name, for the comment
  std::string options;    // the options that made it, canonically spelt
  bool animated = false;  // frames with delays, even for 1 frame
  /// The frames' form when animated.
  PanelFramesLayout layout = PanelFramesLayout::Arrays;
  /// The data in program memory on AVR and ESP8266 (PROGMEM; beyond 64 KiB
  /// of frames on AVR, __memx).
  bool progmem = false;
  /// Every array on a boundary of this many bytes; 0: as the compiler likes.
  unsigned align = 0;
  /// One file of static arrays, to be #included by the one file using it.
  bool is_static = false;
  /// Each frame's data compressed (--compress rle): an array a frame of its
  /// own size, decoded by the shipped decoder; never with the grid layout.
  bool compressed = false;
  /// With compressed: each frame's size in bytes, known before the head is
  /// written since the macros and declarations carry them.
  std::vector<std::size_t> compressed_sizes{};
};

/// The identifiers and macros a C source of NAME and its header define
/// (the include guard among them), besides an animation's frames' arrays
/// NAME_000, NAME_001, ... with the arrays layout.
std::vector<std::string> PanelCIdentifiers(const std::string& name, bool animated);
/// NAME when IDENTIFIER has the form of NAME's frame array NAME_NNN (three
/// digits), else empty.
std::string_view PanelCFrameOwner(std::string_view identifier);

/// Whether an animation's frames are placed beyond 16-bit pointers on AVR
/// with --progmem: then read through __memx pointers.
bool PanelCFar(const PanelCInfo& info, std::size_t frames);

/// Writes a C source a frame at a time, so that a long animation is never
/// held whole: Head(), then Frame() once per frame, then Tail().
class PanelCWriter {
 public:
  /// Throws std::invalid_argument for a bad name, an overlong comment, or a
  /// frame count outside 1..PanelMaxFrames (exactly 1 unless animated).
  PanelCWriter(PanelCInfo info, std::size_t frames);

  /// The comment, the declarations and the opening of the array.
  std::string Head() const;
  /// The next frame (its array, with --frames-layout arrays); DELAY_MS
  /// counts only when animated. Compressed, the frame is compressed here.
  std::string Frame(const PanelBytes& bytes, std::uint32_t delay_ms = 0);
  /// The next frame's data as already compressed (PanelRleOf); throws
  /// std::logic_error unless compressed and of the size declared.
  std::string PackedFrame(std::span<const std::uint8_t> data, std::uint32_t delay_ms = 0);
  /// The end of the array, the delays and the sizes; throws
  /// std::logic_error unless every frame has been written.
  std::string Tail() const;

  std::size_t Frames() const { return frames_; }

 private:
  PanelCInfo info_;
  std::size_t frames_;
  std::vector<std::uint32_t> delays_;  // one per frame written
};

/// The whole C source of the frames (DELAYS_MS: one per frame if animated);
/// compressed, with INFO's compressed_sizes filled in when they are empty.
std::string PanelCSourceOf(const PanelCInfo& info,
                           const std::vector<PanelBytes>& frames,
                           const std::vector<std::uint32_t>& delays_ms = {});
/// The header declaring what the C source of FRAMES frames defines; throws
/// std::invalid_argument for a static source, which has none.
std::string PanelCHeaderOf(const PanelCInfo& info, std::size_t frames);

// ---- Reading back ----

/// Data that is not exactly what one of the writers produces. Every fault
/// has a byte offset; in a text or C source also a line and a column.
class PanelDataError : public std::runtime_error {
 public:
  /// A fault in a text or C source; line and column count from 1.
  PanelDataError(std::size_t offset, int line, int column,
                 const std::string& what);
  /// A fault in binary data (or in data of no format at all).
  PanelDataError(std::size_t offset, const std::string& what);
  std::size_t offset;        // from 0
  int line = 0, column = 0;  // 0 for binary data
};

/// Panel data read back, in whichever format it came.
struct DecodedPanel {
  PanelFormat format = PanelFormat::Text;
  std::vector<PanelBytes> frames;        // one unless an animated C source
  PanelCInfo c;                          // C source only
  std::vector<std::uint32_t> delays_ms;  // animated C source: one a frame
  bool compressed = false;               // data of --compress rle
};

/// The bytes of a panel data text; accepts exactly what PanelText writes.
PanelBytes DecodePanelTextBytes(std::string_view text);
/// The bytes of binary panel data: exactly PanelBytesSize of them.
PanelBytes DecodePanelBinary(std::string_view data);
/// A C source; accepts exactly what PanelCWriter writes.
DecodedPanel DecodePanelC(std::string_view source);
/// Any of the three, told by content: a text starts with "0x", a C source
/// with "/*" (or '#', to explain why it is refused); PanelBytesSize bytes
/// are binary even when they start like those (no text or C source is that
/// short), unless all of them begin a text or C source cut short: refused.
DecodedPanel DecodePanelData(std::string_view data);
