#include "PanelFormats.h"

#include "PanelCompress.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "base/Refusals.h"

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a text already known to be well formed.
PanelBytes BytesOfValidText(std::string_view text) {
  PanelBytes bytes;
  std::size_t n = 0;
  for (std::size_t line = 0; line < PanelHeight; ++line) {
    const char* p = text.data() + line * LineTextSize;
    for (std::size_t i = 0; i < PanelRowBytes; ++i, p += ByteLiteralSize)
      bytes[n++] =
          static_cast<std::uint8_t>(DigitValue(p[2]) << 4 | DigitValue(p[3]));
  }
  return bytes;
}

// Appends the literals of one row, "0xHL," 147 times, without a line end:
// spelt as the text spells them.
void AppendRow(std::string& out, const std::uint8_t* row) {
  char literal[ByteLiteralSize];
  for (std::size_t i = 0; i < PanelRowBytes; ++i) {
    panel_detail::WriteLiteral(literal, row[i]);
    out.append(literal, ByteLiteralSize);
  }
}

// Appends COUNT literals "0xHL," as AppendRow spells them.
void AppendLiterals(std::string& out, const std::uint8_t* bytes, std::size_t count) {
  char literal[ByteLiteralSize];
  for (std::size_t i = 0; i < count; ++i) {
    panel_detail::WriteLiteral(literal, bytes[i]);
    out.append(literal, ByteLiteralSize);
  }
}

// Literals a line in a compressed frame's array.
constexpr std::size_t kPackedPerLine = 16;

std::string Shown(char c) {
  if (c == '\r') return "a carriage return";
  if (c == '\n') return "a line feed";
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u > 0x7E)
    return std::string("byte 0x") + HexDigit(u >> 4) + HexDigit(u & 15);
  return std::string("'") + c + "'";
}

std::string Escape(unsigned char u) {
  return std::string("\\x") + HexDigit(u >> 4) + HexDigit(u & 15);
}

}  // namespace

// ---- Formats ----

namespace {

std::string TextFile(const PanelBytes& bytes) { return PanelTextOf(bytes); }
std::string BinaryFile(const PanelBytes& bytes) { return std::string(PanelBinaryOf(bytes)); }

constexpr PanelFormatRow kFormatRows[] = {
    {PanelFormat::Text, "text", ".txt", "the text",
     "the 49,379-byte text (the default)", TextFile},
    {PanelFormat::C, "c", ".c", "the C source",
     "a C source defining const uint8_t NAME[9849] and NAME_width, NAME_height", nullptr},
    {PanelFormat::Binary, "binary", ".bin", "the binary data", "the 9,849 bytes, for flashing",
     BinaryFile},
};

const PanelFormatRow& RowOf(PanelFormat format) {
  for (const PanelFormatRow& row : kFormatRows)
    if (row.format == format) return row;
  return kFormatRows[0];
}

}  // namespace

const std::span<const PanelFormatRow> PanelFormatTable = kFormatRows;

const PanelFormatRow& PanelFormatRowOf(PanelFormat format) { return RowOf(format); }

std::optional<PanelFormat> PanelFormatNamed(std::string_view name) {
  for (const PanelFormatRow& row : kFormatRows)
    if (row.name == name) return row.format;
  return std::nullopt;
}

std::string_view PanelFormatName(PanelFormat format) {
  return RowOf(format).name;
}

std::string_view PanelFormatExtension(PanelFormat format) {
  return RowOf(format).extension;
}

// ---- Bytes, text, colours ----

PanelBytes PanelBytesOf(const PanelText& text) {
  if (!text.Complete())
    throw std::logic_error("panel text: bytes of an incomplete text");
  return BytesOfValidText(text.View());
}

std::string PanelTextOf(const PanelBytes& bytes) {
  PanelText text;
  text.Assign(bytes);
  return std::string(text.View());
}

std::vector<std::uint32_t> PanelColoursOf(const PanelBytes& bytes) {
  return UnpackPanelBytes(bytes);
}

std::string_view PanelBinaryOf(const PanelBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---- Names ----

namespace {

// Keywords of C (to C23) and C++ (to C++20), and C++'s alternative tokens.
// Those of C that start with '_' and a capital need no entry: names never
// start with '_'.
constexpr std::string_view kKeywords[] = {"alignas",
                                          "alignof",
                                          "and",
                                          "and_eq",
                                          "asm",
                                          "auto",
                                          "bitand",
                                          "bitor",
                                          "bool",
                                          "break",
                                          "case",
                                          "catch",
                                          "char",
                                          "char8_t",
                                          "char16_t",
                                          "char32_t",
                                          "class",
                                          "co_await",
                                          "co_return",
                                          "co_yield",
                                          "compl",
                                          "concept",
                                          "const",
                                          "const_cast",
                                          "consteval",
                                          "constexpr",
                                          "constinit",
                                          "continue",
                                          "decltype",
                                          "default",
                                          "delete",
                                          "do",
                                          "double",
                                          "dynamic_cast",
                                          "else",
                                          "enum",
                                          "explicit",
                                          "export",
                                          "extern",
                                          "false",
                                          "float",
                                          "for",
                                          "friend",
                                          "goto",
                                          "if",
                                          "inline",
                                          "int",
                                          "long",
                                          "mutable",
                                          "namespace",
                                          "new",
                                          "noexcept",
                                          "not",
                                          "not_eq",
                                          "nullptr",
                                          "operator",
                                          "or",
                                          "or_eq",
                                          "private",
                                          "protected",
                                          "public",
                                          "register",
                                          "reinterpret_cast",
                                          "requires",
                                          "restrict",
                                          "return",
                                          "short",
                                          "signed",
                                          "sizeof",
                                          "static",
                                          "static_assert",
                                          "static_cast",
                                          "struct",
                                          "switch",
                                          "template",
                                          "this",
                                          "thread_local",
                                          "throw",
                                          "true",
                                          "try",
                                          "typedef",
                                          "typeid",
                                          "typename",
                                          "typeof",
                                          "typeof_unqual",
                                          "union",
                                          "unsigned",
                                          "using",
                                          "virtual",
                                          "void",
                                          "volatile",
                                          "wchar_t",
                                          "while",
                                          "xor",
                                          "xor_eq"};

// Macros of <stdint.h> outside its INT.../UINT... patterns.
constexpr std::string_view kStdintMacros[] = {
    "PTRDIFF_MAX",    "PTRDIFF_MIN",      "PTRDIFF_WIDTH", "SIG_ATOMIC_MAX",
    "SIG_ATOMIC_MIN", "SIG_ATOMIC_WIDTH", "SIZE_MAX",      "SIZE_WIDTH",
    "WCHAR_MAX",      "WCHAR_MIN",        "WCHAR_WIDTH",   "WINT_MAX",
    "WINT_MIN",       "WINT_WIDTH"};

// Names whose NAME_WIDTH (a macro every C source defines) is a macro of
// <stdint.h> (C23), or whose NAME_ATTRIBUTE is the shared attribute macro.
constexpr std::string_view kMacroStems[] = {
    "INT8",          "INT16",          "INT32",          "INT64",
    "UINT8",         "UINT16",         "UINT32",         "UINT64",
    "INT_LEAST8",    "INT_LEAST16",    "INT_LEAST32",    "INT_LEAST64",
    "UINT_LEAST8",   "UINT_LEAST16",   "UINT_LEAST32",   "UINT_LEAST64",
    "INT_FAST8",     "INT_FAST16",     "INT_FAST32",     "INT_FAST64",
    "UINT_FAST8",    "UINT_FAST16",    "UINT_FAST32",    "UINT_FAST64",
    "INTPTR",        "UINTPTR",        "INTMAX",         "UINTMAX",
    "PTRDIFF",       "SIG_ATOMIC",     "SIZE",           "WCHAR",
    "WINT",          "PANELCONV_DATA"};

// The macros the C sources define for all arrays alike.
constexpr std::string_view kSharedMacros[] = {
    "PANELCONV_DATA_ATTRIBUTE", "PANELCONV_DATA_SPACE", "PANELCONV_DATA_REACH"};

// Macros GCC and Clang predefine outside strict standard modes (-std=gnu..,
// their default) on common build hosts.
constexpr std::string_view kHostMacros[] = {"i386", "linux", "unix"};

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

template <std::size_t N>
bool In(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

bool EndsWithAny(std::string_view name,
                 std::initializer_list<std::string_view> ends) {
  return std::any_of(ends.begin(), ends.end(),
                     [&](std::string_view e) { return name.ends_with(e); });
}

// <stdint.h> reserves int..._t and uint..._t for types, INT..._MAX (_MIN,
// _WIDTH, _C) and the same with UINT for macros.
bool StdintReserved(std::string_view name) {
  if ((name.starts_with("int") || name.starts_with("uint")) &&
      name.ends_with("_t"))
    return true;
  return (name.starts_with("INT") || name.starts_with("UINT")) &&
         EndsWithAny(name, {"_MAX", "_MIN", "_WIDTH", "_C"});
}

// C++ reserves the namespaces std, posix and std followed by digits.
bool ReservedNamespace(std::string_view name) {
  if (name == "std" || name == "posix") return true;
  return name.size() > 3 && name.starts_with("std") &&
         std::all_of(name.begin() + 3, name.end(), IsDigit);
}

}  // namespace

std::string PanelNameProblem(std::string_view name) {
  if (name.empty()) return Sentence<Refusal::NameEmpty>();
  if (name.size() > PanelMaxNameSize) return Sentence<Refusal::NameTooLong>(PanelMaxNameSize);
  for (char c : name)
    if (!IsWordChar(c)) return Sentence<Refusal::NameHolds>(Shown(c));
  if (IsDigit(name[0])) return Sentence<Refusal::NameStartsWithDigit>();
  if (name[0] == '_') return Sentence<Refusal::NameStartsWithUnderscore>();
  if (name.find("__") != std::string_view::npos)
    return Sentence<Refusal::NameHoldsDoubleUnderscore>();
  if (name.back() == '_') return Sentence<Refusal::NameEndsWithUnderscore>(name);
  if (In(kKeywords, name)) return Sentence<Refusal::NameKeyword>();
  if (StdintReserved(name) || In(kStdintMacros, name)) return Sentence<Refusal::NameStdint>();
  if (In(kMacroStems, name)) return Sentence<Refusal::NameMacroStem>(name, name);
  if (In(kSharedMacros, name)) return Sentence<Refusal::NameSharedMacro>();
  if (ReservedNamespace(name)) return Sentence<Refusal::NameNamespace>();
  if (name == "main") return Sentence<Refusal::NameMain>();
  if (In(kHostMacros, name)) return Sentence<Refusal::NameHostMacro>();
  return {};
}

std::string_view FileStem(std::string_view path) {
  std::string_view base = path.substr(path.find_last_of('/') + 1);  // npos + 1 == 0
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return base;
}

std::string PanelNameFrom(std::string_view path) {
  const std::string_view base = FileStem(path);

  std::string name;
  for (char c : base) {
    if (!IsWordChar(c)) c = '_';  // bytes of non-ASCII characters included
    if (c != '_' || (!name.empty() && name.back() != '_')) name += c;
  }
  if (name.size() > PanelMaxNameSize) name.resize(PanelMaxNameSize);
  while (!name.empty() && name.back() == '_') name.pop_back();

  if (name.empty()) return "panel";
  if (!PanelNameProblem(name).empty()) {
    // The prefix mends every kind of fault a name can have by now (it starts
    // with a letter, holds no "__", ends in no '_'), and nothing reserved
    // starts with it.
    name = "img_" + name;
    if (name.size() > PanelMaxNameSize) name.resize(PanelMaxNameSize);
    while (name.back() == '_') name.pop_back();
  }
  return name;
}

// ---- C source ----

namespace {

// Whether the writer escapes C when the comment's last character is PREV.
bool NeedsEscape(char prev, char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u > 0x7E || c == '\\' || (prev == '*' && c == '/') ||
         (prev == '/' && c == '*') || (prev == '?' && c == '?');
}

// What stands before the escaped text in either line of the comment.
constexpr char kBeforeComment = ' ';

constexpr std::string_view kCommentStart = "/* Panel data of ";
constexpr std::string_view kCommentOptions = "   panelconv ";
constexpr std::string_view kCommentEnd = " */\n";
constexpr std::string_view kIncludes = "#include <stdint.h>\n";
// Where the data is read through pgm_read_byte: AVR and ESP8266.
constexpr std::string_view kProgmemIncludes =
    "#if defined(__AVR__)\n"
    "#include <avr/pgmspace.h>\n"
    "#elif defined(ESP8266)\n"
    "#include <pgmspace.h>\n"
    "#endif\n";
constexpr std::string_view kLinkageStart =
    "\n"
    "#ifdef __cplusplus\n"
    "extern \"C\" {\n"
    "#endif\n"
    "\n";
constexpr std::string_view kEpilogue =
    "\n"
    "#ifdef __cplusplus\n"
    "}\n"
    "#endif\n";
// What every array's declaration and definition starts with, after
// "extern " or "static ": the hooks a build defines to place the data.
constexpr std::string_view kDataType =
    "PANELCONV_DATA_ATTRIBUTE ";
constexpr std::string_view kDataSpace = "const uint8_t PANELCONV_DATA_SPACE ";

std::string Comment(const PanelCInfo& info) {
  return std::string(kCommentStart) + EscapeForComment(info.source) + "\n" +
         std::string(kCommentOptions) + EscapeForComment(info.options) +
         std::string(kCommentEnd);
}

// The macros every panel data file shares, each overridable by the build:
// the memory space (a qualifier, so part of the type) and the attributes of
// all panel data. A default the file sets for itself (the memory space of
// frames past 64 KiB) is its own: NAME_DEFAULT_SPACE marks it, and the file's
// end takes it back, so that no other file included after it declares its
// data in a space it was not defined in.
std::string SharedMacros(const std::string& name, bool progmem, bool far) {
  std::string m;
  if (progmem) m += kProgmemIncludes;
  m += "#ifndef PANELCONV_DATA_SPACE\n";
  if (far) {
    // Past 64 KiB a 16-bit pointer cannot reach the frames; avr-gcc's
    // 24-bit __memx pointers can, in C only.
    m += "#if defined(__AVR__) && defined(__cplusplus)\n"
         "#error \"these frames pass 64 KiB of flash and are read through "
         "__memx pointers, which avr-gcc has for C only\"\n"
         "#elif defined(__AVR__)\n"
         "#define PANELCONV_DATA_SPACE __memx\n"
         "#else\n"
         "#define PANELCONV_DATA_SPACE\n"
         "#endif\n";
  } else {
    m += "#define PANELCONV_DATA_SPACE\n";
  }
  return m + "#define " + name + "_DEFAULT_SPACE\n#endif\n" +
         "#ifndef PANELCONV_DATA_ATTRIBUTE\n#define PANELCONV_DATA_ATTRIBUTE\n#endif\n";
}

// What takes a file's own default of the memory space back, at its end.
std::string SharedMacrosEnd(const std::string& name) {
  return "#ifdef " + name + "_DEFAULT_SPACE\n#undef PANELCONV_DATA_SPACE\n#undef " + name +
         "_DEFAULT_SPACE\n#endif\n";
}

bool Arrays(const PanelCInfo& info) {
  return info.animated && info.layout == PanelFramesLayout::Arrays;
}

// Frame INDEX's array name: NAME_000, in three digits.
std::string FrameName(const std::string& name, std::size_t index) {
  std::string number = std::to_string(index);  // below 1,000
  number.insert(0, 3 - std::min<std::size_t>(number.size(), 3), '0');
  return name + "_" + number;
}

// NAME_BYTES: the bytes of a frame, or compressed, those of all frames
// together, which is what they take of flash.
std::size_t DataBytes(const PanelCInfo& info, std::size_t) {
  if (!info.compressed) return PanelBytesSize;
  std::size_t total = 0;
  for (std::size_t size : info.compressed_sizes) total += size;
  return total;
}

// The macros of one array: its own attribute, whose default the options
// choose (program memory, alignment), and its sizes as constants, for #if,
// static assertions and buffers at file scope.
std::string NameMacros(const PanelCInfo& info, std::size_t frames) {
  const std::string& n = info.name;
  const bool progmem = info.progmem;
  const unsigned align = info.align;
  std::string m = "#ifndef " + n + "_ATTRIBUTE\n";
  const std::string define = "#define " + n + "_ATTRIBUTE";
  const std::string a = std::to_string(align);
  const std::string gnu = align ? " __attribute__((aligned(" + a + ")))" : "";
  if (progmem)
    m += "#if defined(__AVR__) || defined(ESP8266)\n" + define + " PROGMEM" + gnu + "\n#el";
  else if (align)
    m += "#";
  if (align)
    // SDCC's 8-bit targets have no alignment to ask for: none of these.
    m += "if defined(__GNUC__) || defined(__clang__)\n" + define + gnu +
         "\n#elif defined(_MSC_VER)\n" + define + " __declspec(align(" + a + "))\n#else\n";
  else if (progmem)
    m += "se\n";
  m += define + "\n";
  if (progmem || align) m += "#endif\n";
  m += "#endif\n" + ("#define " + n + "_WIDTH " + std::to_string(PanelWidth) + "\n") +
       "#define " + n + "_HEIGHT " + std::to_string(PanelHeight) + "\n" + "#define " + n +
       "_FRAMES " + std::to_string(frames) + "\n" + "#define " + n + "_BYTES " +
       std::to_string(DataBytes(info, frames)) + "\n";
  // Compressed frames each have a size of their own.
  if (info.compressed && info.animated)
    for (std::size_t i = 0; i < info.compressed_sizes.size(); ++i)
      m += "#define " + FrameName(n, i) + "_BYTES " + std::to_string(info.compressed_sizes[i]) +
           "\n";
  return m;
}

// What an array's declaration and definition share after "extern " or
// "static ": attributes, type and name with its dimensions.
std::string DataObject(const PanelCInfo& info, const std::string& declarator) {
  return std::string(kDataType) + info.name + "_ATTRIBUTE " +
         std::string(kDataSpace) + declarator;
}

// "[N]".
std::string Bracketed(std::size_t n) {
  std::string b = "[";
  return b.append(std::to_string(n)).append("]");
}

// "[NAME_BYTES]": a compressed array's size, its macro.
std::string SizeBracket(const std::string& name) {
  std::string b = "[";
  return b.append(name).append("_BYTES]");
}

// The declarators of the arrays: one a frame and the table with the arrays
// layout, else "NAME[9849]" or "NAME[FRAMES][9849]".
std::vector<std::string> Declarators(const PanelCInfo& info,
                                     std::size_t frames) {
  // Appended, not added up: GCC 12 warns falsely of "[" + string.
  const std::string bytes = Bracketed(PanelBytesSize);
  const std::string count = Bracketed(frames);
  std::vector<std::string> d;
  if (Arrays(info)) {
    // Compressed, each frame's array is as long as its own macro says.
    for (std::size_t i = 0; i < frames; ++i)
      d.push_back(FrameName(info.name, i) +
                  (info.compressed ? SizeBracket(FrameName(info.name, i)) : bytes));
    d.push_back("*const PANELCONV_DATA_SPACE " + info.name + count);
  } else if (info.compressed) {
    d.push_back(info.name + SizeBracket(info.name));
  } else {
    d.push_back(info.name + (info.animated ? count : "") + bytes);
  }
  return d;
}

// The extern declarations both the source and the header carry. The source
// declares before it defines: C warns of an initialised extern, and C++
// gives a const defined after an extern declaration external linkage.
std::string Declarations(const PanelCInfo& info, std::size_t frames) {
  const std::string& n = info.name;
  std::string d;
  for (const std::string& declarator : Declarators(info, frames))
    d += "extern " + DataObject(info, declarator) + ";\n";
  if (info.animated) {
    d += "extern const uint32_t " + n + "_delay_ms[" + std::to_string(frames) +
         "];\n";
    if (info.compressed)
      d += "extern const uint16_t " + n + "_frame_bytes[" + std::to_string(frames) + "];\n";
    d += "extern const uint16_t " + n + "_frames, " + n + "_width, " + n +
         "_height;\n";
  } else {
    d += "extern const uint16_t " + n + "_width, " + n + "_height;\n";
  }
  return d;
}

// Linkage of a definition: static, or external as declared.
std::string Linkage(const PanelCInfo& info) {
  return info.is_static ? "static " : "";
}

// The refusal, in C89, of frames that the table's pointers cannot all
// reach: a negative array size where they are 16 bits and the frames more
// than they address (64 KiB; 32 KiB on stm8, whose flash starts at 0x8000).
std::string ReachCheck(const PanelCInfo& info, std::size_t frames) {
  return "#ifndef PANELCONV_DATA_REACH\n"
         "#ifdef __SDCC_stm8\n"
         "#define PANELCONV_DATA_REACH 32768UL\n"
         "#else\n"
         "#define PANELCONV_DATA_REACH 65536UL\n"
         "#endif\n"
         "#endif\n"
         "typedef char " +
         info.name +
         "_frames_beyond_the_reach_of_16_bit_pointers[(sizeof(const uint8_t "
         "PANELCONV_DATA_SPACE *) > 2 || " +
         (info.compressed ? std::to_string(DataBytes(info, frames))
                          : std::to_string(frames) + "UL * " + std::to_string(PanelBytesSize)) +
         "UL <= PANELCONV_DATA_REACH) ? 1 : -1];\n";
}

// The start of the one array of a still or a grid, or of frame INDEX.
std::string DefinitionStart(const PanelCInfo& info, std::size_t frames,
                            std::size_t index) {
  const std::vector<std::string> d = Declarators(info, frames);
  return Linkage(info) + DataObject(info, Arrays(info) ? d[index] : d[0]) +
         " = {\n";
}

// The table of the frames' arrays.
std::string Table(const PanelCInfo& info, std::size_t frames) {
  std::string t = Linkage(info) + DataObject(info, Declarators(info, frames).back()) +
                  " = {\n";
  for (std::size_t i = 0; i < frames; ++i) t += FrameName(info.name, i) + ",\n";
  return t + "};\n";
}

// Compressed frames' sizes, for the decoder of a frame chosen at run time.
std::string FrameBytesTable(const PanelCInfo& info, std::size_t frames) {
  if (!info.compressed || !info.animated) return {};
  std::string t = Linkage(info) + "const uint16_t " + info.name + "_frame_bytes[" +
                  std::to_string(frames) + "] = {\n";
  for (std::size_t i = 0; i < frames; ++i) t += FrameName(info.name, i) + "_BYTES,\n";
  return t + "};\n";
}

std::string DelaysStart(const PanelCInfo& info, std::size_t frames) {
  return Linkage(info) + "const uint32_t " + info.name + "_delay_ms[" +
         std::to_string(frames) + "] = {\n";
}

// The sizes as objects, as before there were macros; a static file has the
// macros only, since C warns of a static const that is not used.
std::string Sizes(const PanelCInfo& info, std::size_t frames) {
  if (info.is_static) return {};
  const std::string& n = info.name;
  std::string s = "const uint16_t ";
  if (info.animated) s += n + "_frames = " + std::to_string(frames) + ", ";
  return s + n + "_width = " + std::to_string(PanelWidth) + ", " + n +
         "_height = " + std::to_string(PanelHeight) + ";\n";
}

// Everything before the comment's end up to the first array's rows.
std::string SourceHead(const PanelCInfo& info, std::size_t frames) {
  std::string h = std::string(kIncludes) +
                  SharedMacros(info.name, info.progmem, PanelCFar(info, frames)) +
                  NameMacros(info, frames) + std::string(kLinkageStart);
  if (!info.is_static) h += Declarations(info, frames) + "\n";
  // Each frame's definition starts with it; so does a compressed still's.
  if (Arrays(info) || info.compressed) return h;
  return h + DefinitionStart(info, frames, 0);
}

constexpr std::string_view kFrameStart = "{\n";
constexpr std::string_view kFrameEnd = "},\n";
constexpr std::string_view kArrayEnd = "};\n";

}  // namespace

std::string_view PanelFramesLayoutName(PanelFramesLayout layout) {
  return layout == PanelFramesLayout::Grid ? "grid" : "arrays";
}

std::optional<PanelFramesLayout> PanelFramesLayoutNamed(std::string_view name) {
  if (name == "arrays") return PanelFramesLayout::Arrays;
  if (name == "grid") return PanelFramesLayout::Grid;
  return std::nullopt;
}

std::string PanelAlignProblem(unsigned align) {
  if (align == 0 || align > PanelMaxAlign || (align & (align - 1)) != 0)
    return Sentence<Refusal::AlignNotPowerOfTwo>(PanelMaxAlign);
  return {};
}

std::vector<std::string> PanelCIdentifiers(const std::string& name, bool animated) {
  std::vector<std::string> ids{name, "PANELCONV_" + name + "_H"};
  for (const char* suffix : {"_width", "_height", "_ATTRIBUTE", "_DEFAULT_SPACE", "_WIDTH",
                             "_HEIGHT", "_FRAMES", "_BYTES"})
    ids.push_back(name + suffix);
  if (animated)
    for (const char* suffix : {"_frames", "_delay_ms", "_frame_bytes",
                               "_frames_beyond_the_reach_of_16_bit_pointers"})
      ids.push_back(name + suffix);
  return ids;
}

std::string_view PanelCFrameOwner(std::string_view identifier) {
  const std::size_t n = identifier.size();
  if (n < 5 || identifier[n - 4] != '_' || !IsDigit(identifier[n - 3]) ||
      !IsDigit(identifier[n - 2]) || !IsDigit(identifier[n - 1]))
    return {};
  return identifier.substr(0, n - 4);
}

bool PanelCFar(const PanelCInfo& info, std::size_t frames) {
  const std::size_t data = info.compressed ? DataBytes(info, frames) : frames * PanelBytesSize;
  return info.progmem && Arrays(info) && data > 0xFFFF;
}

std::string EscapeForComment(std::string_view text) {
  std::string out;
  char prev = kBeforeComment;
  for (char c : text) {
    if (NeedsEscape(prev, c))
      out += Escape(static_cast<unsigned char>(c));
    else
      out += c;
    prev = out.back();
  }
  return out;
}

PanelCWriter::PanelCWriter(PanelCInfo info, std::size_t frames)
    : info_(std::move(info)), frames_(frames) {
  if (const std::string why = PanelNameProblem(info_.name); !why.empty())
    throw std::invalid_argument(Sentence<Refusal::SourceNameProblem>(info_.name, why));
  if (info_.source.size() > PanelMaxCommentSize ||
      info_.options.size() > PanelMaxCommentSize)
    throw std::invalid_argument(Sentence<Refusal::CommentTooLong>(PanelMaxCommentSize));
  if (frames < 1 || frames > (info_.animated ? PanelMaxFrames : 1))
    throw std::invalid_argument(info_.animated
                                    ? Sentence<Refusal::AnimationFrameCount>(PanelMaxFrames)
                                    : Sentence<Refusal::StillFrameCount>());
  if (info_.align != 0)
    if (const std::string why = PanelAlignProblem(info_.align); !why.empty())
      throw std::invalid_argument(Sentence<Refusal::AlignProblem>(info_.align, why));
  if (info_.compressed) {
    if (info_.animated && info_.layout == PanelFramesLayout::Grid)
      throw std::invalid_argument(Sentence<Refusal::CompressWithGrid>());
    if (info_.compressed_sizes.size() != frames)
      throw std::invalid_argument("C source: not one compressed size per frame");
    for (std::size_t size : info_.compressed_sizes)
      if (size == 0 || size > PanelBytesSize + 1)
        throw std::invalid_argument("C source: a compressed size no frame has");
  }
  delays_.reserve(frames);
}

std::string PanelCWriter::Head() const {
  return Comment(info_) + SourceHead(info_, frames_);
}

std::string PanelCWriter::Frame(const PanelBytes& bytes,
                                std::uint32_t delay_ms) {
  if (info_.compressed) return PackedFrame(PanelRleOf(bytes), delay_ms);
  if (delays_.size() == frames_)
    throw std::logic_error("C source: more frames than declared");
  const std::size_t index = delays_.size();
  delays_.push_back(delay_ms);
  std::string out;
  out.reserve(PanelHeight * (PanelRowBytes * ByteLiteralSize + 1) + 1024);
  const bool arrays = Arrays(info_);
  if (arrays)
    out += DefinitionStart(info_, frames_, index);
  else if (info_.animated)
    out += kFrameStart;
  for (std::size_t y = 0; y < PanelHeight; ++y) {
    AppendRow(out, bytes.data() + y * PanelRowBytes);
    out += '\n';
  }
  if (arrays)
    out += kArrayEnd;
  else if (info_.animated)
    out += kFrameEnd;
  return out;
}

std::string PanelCWriter::PackedFrame(std::span<const std::uint8_t> data,
                                      std::uint32_t delay_ms) {
  if (!info_.compressed) throw std::logic_error("C source: compressed data for raw frames");
  if (delays_.size() == frames_)
    throw std::logic_error("C source: more frames than declared");
  const std::size_t index = delays_.size();
  if (data.size() != info_.compressed_sizes[index])
    throw std::logic_error("C source: compressed frame of a size not declared");
  delays_.push_back(delay_ms);
  std::string out = DefinitionStart(info_, frames_, index);
  out.reserve(out.size() + data.size() * ByteLiteralSize + data.size() / kPackedPerLine + 8);
  for (std::size_t i = 0; i < data.size(); i += kPackedPerLine) {
    AppendLiterals(out, data.data() + i, std::min(kPackedPerLine, data.size() - i));
    out += '\n';
  }
  return out + std::string(kArrayEnd);
}

std::string PanelCWriter::Tail() const {
  if (delays_.size() != frames_)
    throw std::logic_error("C source: fewer frames than declared");
  // A compressed still's array ends with its frame.
  std::string out = Arrays(info_)     ? Table(info_, frames_) + ReachCheck(info_, frames_)
                    : info_.compressed ? std::string()
                                       : std::string(kArrayEnd);
  if (info_.animated) {
    out += DelaysStart(info_, frames_);
    for (std::uint32_t d : delays_) out += std::to_string(d) + ",\n";
    out += kArrayEnd;
    out += FrameBytesTable(info_, frames_);
  }
  return out + Sizes(info_, frames_) + std::string(kEpilogue) + SharedMacrosEnd(info_.name);
}

std::string PanelCSourceOf(const PanelCInfo& info,
                           const std::vector<PanelBytes>& frames,
                           const std::vector<std::uint32_t>& delays_ms) {
  std::vector<std::vector<std::uint8_t>> packed;
  PanelCInfo sized = info;
  if (info.compressed) {
    for (const PanelBytes& frame : frames) packed.push_back(PanelRleOf(frame));
    if (sized.compressed_sizes.empty())
      for (const auto& data : packed) sized.compressed_sizes.push_back(data.size());
  }
  PanelCWriter writer(sized, frames.size());
  if (info.animated && delays_ms.size() != frames.size())
    throw std::invalid_argument("C source: not one delay per frame");
  std::string out = writer.Head();
  out.reserve(out.size() + frames.size() * (PanelTextSize + 1024) + 4096);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint32_t delay = info.animated ? delays_ms[i] : 0;
    if (info.compressed) {
      if (packed[i].size() != sized.compressed_sizes[i])
        throw std::invalid_argument("C source: a compressed size not the frame's");
      out += writer.PackedFrame(packed[i], delay);
    } else {
      out += writer.Frame(frames[i], delay);
    }
  }
  return out + writer.Tail();
}

std::string PanelCHeaderOf(const PanelCInfo& info, std::size_t frames) {
  const PanelCWriter checked(info, frames);  // the same checks as the source
  if (info.is_static)
    throw std::invalid_argument(Sentence<Refusal::StaticHasNoHeader>());
  const std::string guard = "PANELCONV_" + info.name + "_H";
  return Comment(info) + "#ifndef " + guard + "\n#define " + guard + "\n\n" +
         std::string(kIncludes) +
         SharedMacros(info.name, info.progmem, PanelCFar(info, frames)) +
         NameMacros(info, frames) + std::string(kLinkageStart) +
         Declarations(info, frames) + std::string(kEpilogue) +
         SharedMacrosEnd(info.name) + "\n#endif /* " + guard + " */\n";
}

// ---- Reading back ----

PanelDataError::PanelDataError(std::size_t offset_, int line_, int column_,
                               const std::string& what)
    : std::runtime_error(Sentence<Refusal::DataAtLineColumn>(line_, column_, what)),
      offset(offset_),
      line(line_),
      column(column_) {}

PanelDataError::PanelDataError(std::size_t offset_, const std::string& what)
    : std::runtime_error(Sentence<Refusal::DataAtOffset>(offset_, what)),
      offset(offset_) {}

PanelBytes DecodePanelTextBytes(std::string_view text) {
  try {
    DecodePanelText(text);
  } catch (const PanelTextError& e) {
    const std::string what = e.what();
    const std::size_t offset = e.line > PanelHeight
                                   ? PanelTextSize
                                   : std::size_t(e.line - 1) * LineTextSize +
                                         std::size_t(e.column - 1);
    throw PanelDataError(offset, e.line, e.column,
                         what.substr(what.find(": ") + 2));
  }
  return BytesOfValidText(text);
}

PanelBytes DecodePanelBinary(std::string_view data) {
  if (data.size() < PanelBytesSize)
    throw PanelDataError(data.size(), Sentence<Refusal::BinaryEndsEarly>(PanelBytesSize));
  if (data.size() > PanelBytesSize)
    throw PanelDataError(PanelBytesSize, Sentence<Refusal::BinaryGoesOn>(PanelBytesSize));
  PanelBytes bytes;
  std::copy(data.begin(), data.end(), reinterpret_cast<char*>(bytes.data()));
  return bytes;
}

namespace {

// Reads a C source front to back, refusing the first character that is not
// what the writer would have put there.
class CReader {
 public:
  explicit CReader(std::string_view s) : s_(s) {}

  [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
    const std::string_view before = s_.substr(0, at);
    const std::size_t line_start =
        before.find_last_of('\n') + 1;  // npos + 1 == 0
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    throw PanelDataError(at, static_cast<int>(line),
                         static_cast<int>(at - line_start + 1), what);
  }
  [[noreturn]] void FailHere(const std::string& what) const {
    Fail(pos_, what);
  }

  char Next() {
    if (pos_ >= s_.size()) FailHere(Sentence<Refusal::FileEndsEarly>());
    return s_[pos_++];
  }

  void Expect(std::string_view text) {
    for (char want : text) {
      const char c = Next();
      if (c != want)
        Fail(pos_ - 1, Sentence<Refusal::ExpectedFound>(Shown(want), Shown(c)));
    }
  }

  // A digit 0-9 or A-F, as HexDigit writes it.
  int Hex() {
    const int v = DigitValue(Next());
    if (v < 0)
      Fail(pos_ - 1, Sentence<Refusal::ExpectedHexDigit>(Shown(s_[pos_ - 1])));
    return v;
  }

  // A decimal number as std::to_string writes it, MIN..MAX.
  std::uint64_t Decimal(std::uint64_t min, std::uint64_t max,
                        const std::string& what) {
    const std::size_t start = pos_;
    std::uint64_t v = 0;
    while (pos_ < s_.size() && IsDigit(s_[pos_])) {
      if (pos_ > start && s_[start] == '0')
        Fail(start, Sentence<Refusal::NumberLeadingZero>(what));
      v = v * 10 + std::uint64_t(s_[pos_++] - '0');
      if (v > max) Fail(start, Sentence<Refusal::NumberAbove>(what, max));
    }
    if (pos_ == start) {
      if (pos_ >= s_.size()) FailHere(Sentence<Refusal::FileEndsEarly>());
      FailHere(Sentence<Refusal::ExpectedDecimalDigit>(Shown(s_[pos_])));
    }
    if (v < min) Fail(start, Sentence<Refusal::NumberBelow>(what, min));
    return v;
  }

  // A name: the longest run of letters, digits and '_', which must be one
  // the writer accepts.
  std::string Name() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
    if (pos_ == start) {
      if (pos_ >= s_.size()) FailHere(Sentence<Refusal::FileEndsEarly>());
      FailHere(Sentence<Refusal::ExpectedArrayName>(Shown(s_[pos_])));
    }
    std::string name(s_.substr(start, pos_ - start));
    if (const std::string why = PanelNameProblem(name); !why.empty())
      Fail(start, Sentence<Refusal::ArrayNameProblem>(why));
    return name;
  }

  // The escaped text up to the line's end, which must then read END, given
  // back unescaped; refuses any spelling EscapeForComment would not write.
  std::string CommentText(std::string_view end) {
    const std::size_t lf = s_.find('\n', pos_);
    if (lf == std::string_view::npos) Fail(s_.size(), Sentence<Refusal::FileEndsEarly>());
    if (lf + 1 < pos_ + end.size() ||
        s_.substr(lf + 1 - end.size(), end.size()) != end)
      Fail(lf, Sentence<Refusal::CommentLineEnd>(end.substr(0, end.size() - 1)));
    const std::size_t stop = lf + 1 - end.size();
    std::string raw;
    char prev = kBeforeComment;
    while (pos_ < stop) {
      const char c = s_[pos_];
      if (c == '\\') {
        if (stop - pos_ < 4 || s_[pos_ + 1] != 'x')
          FailHere(Sentence<Refusal::ExpectedEscape>());
        ++pos_, ++pos_;
        const int hi = Hex(), lo = Hex();
        const char decoded = static_cast<char>(hi << 4 | lo);
        if (!NeedsEscape(prev, decoded))
          Fail(pos_ - 4, Sentence<Refusal::EscapeNotNeeded>(
                             Escape(static_cast<unsigned char>(decoded)), Shown(decoded)));
        raw += decoded;
        prev = s_[pos_ - 1];
      } else {
        if (NeedsEscape(prev, c))
          FailHere(Sentence<Refusal::ExpectedEscapeOf>(Escape(static_cast<unsigned char>(c)),
                                                       Shown(c)));
        raw += c;
        prev = c;
        ++pos_;
      }
    }
    if (raw.size() > PanelMaxCommentSize)
      Fail(stop, Sentence<Refusal::CommentTextTooLong>(PanelMaxCommentSize));
    pos_ = lf + 1;
    return raw;
  }

  void ExpectEnd() const {
    if (pos_ != s_.size()) FailHere(Sentence<Refusal::TextAfterSource>());
  }

  std::size_t Pos() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// Frame INDEX's compressed data of SIZE bytes, in lines of kPackedPerLine
// literals, decoded; refused unless it is what the writer makes of the
// bytes it stands for, so that reading back and writing again match.
PanelBytes ReadPacked(CReader& in, std::size_t index, std::size_t size) {
  const std::size_t start = in.Pos();
  std::string data;
  data.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    in.Expect("0x");
    const int hi = in.Hex(), lo = in.Hex();
    data += static_cast<char>(hi << 4 | lo);
    in.Expect(",");
    if ((i + 1) % kPackedPerLine == 0 || i + 1 == size) in.Expect("\n");
  }
  PanelBytes bytes;
  try {
    bytes = PanelBytesOfRle(data);
  } catch (const PanelDataError& e) {
    // The offset in the data, as a literal and its line end take it.
    const std::size_t at = std::min(e.offset, size);
    in.Fail(start + at * ByteLiteralSize + at / kPackedPerLine,
            Sentence<Refusal::CompressedFrameBad>(index, e.what()));
  }
  const std::vector<std::uint8_t> again = PanelRleOf(bytes);
  if (!std::equal(again.begin(), again.end(), data.begin(), data.end(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
    in.Fail(start, Sentence<Refusal::CompressedFrameNotAsWritten>(index));
  return bytes;
}

}  // namespace

DecodedPanel DecodePanelC(std::string_view source) {
  CReader in(source);
  DecodedPanel out;
  out.format = PanelFormat::C;
  PanelCInfo& info = out.c;

  in.Expect(kCommentStart);
  info.source = in.CommentText("\n");
  in.Expect(kCommentOptions);
  info.options = in.CommentText(kCommentEnd);
  const std::size_t body = in.Pos();
  in.Expect(kIncludes);

  // "#define NAME_DEFAULT_SPACE" names the array.
  constexpr std::string_view kMarker = "_DEFAULT_SPACE\n";
  const std::size_t marker = source.find(kMarker, in.Pos());
  const std::size_t define = marker == std::string_view::npos
                                 ? std::string_view::npos
                                 : source.rfind("\n#define ", marker);
  if (define == std::string_view::npos || define < in.Pos())
    in.Fail(in.Pos(), Sentence<Refusal::ExpectedNameAttribute>());
  const std::size_t name_at = define + std::string_view("\n#define ").size();
  info.name = std::string(source.substr(name_at, marker - name_at));
  if (const std::string why = PanelNameProblem(info.name); !why.empty())
    in.Fail(name_at, Sentence<Refusal::ArrayNameProblem>(why));
  const std::string& n = info.name;

  // The macros tell the options that chose their defaults: the form that
  // goes on longest as the source does is the one checked.
  const std::string_view rest = source.substr(in.Pos());
  std::string best;
  std::size_t best_length = 0;
  bool far = false;
  const auto Common = [&](std::string_view a) {
    std::size_t i = 0;
    while (i < a.size() && i < rest.size() && a[i] == rest[i]) ++i;
    return i;
  };
  for (int progmem = 0; progmem < 2; ++progmem)
    for (int f = 0; f <= progmem; ++f)
      for (unsigned align = 0; align <= PanelMaxAlign; align = align ? align * 2 : 1) {
        PanelCInfo form;
        form.name = n;
        form.progmem = progmem;
        form.align = align;
        std::string candidate = SharedMacros(n, progmem, f) + NameMacros(form, 1);
        candidate.resize(candidate.find("#define " + n + "_FRAMES ") +
                         std::string_view("#define _FRAMES ").size() + n.size());
        const std::size_t common = Common(candidate);
        if (best.empty() || common > best_length) {
          best = std::move(candidate);
          best_length = common;
          info.progmem = progmem;
          info.align = align;
          far = f;
        }
      }
  in.Expect(best);
  const auto frames = static_cast<std::size_t>(
      in.Decimal(1, PanelMaxFrames, "a frame count"));

  // The first array's declaration (or a static file's definition) tells the
  // rest: "NAME[9849]" a still, "NAME[FRAMES][9849]" a grid, NAME_000 arrays.
  // NAME_BYTES, then compressed frames' own sizes; the declaration tells
  // a compressed still ("NAME[NAME_BYTES]") from a raw one.
  in.Expect("\n#define " + n + "_BYTES ");
  in.Decimal(1, PanelMaxFrames * (PanelBytesSize + 1), "a size");
  in.Expect("\n");
  std::vector<std::size_t> sizes;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::string size_define = "#define " + FrameName(n, f) + "_BYTES ";
    if (!source.substr(in.Pos()).starts_with(size_define)) break;
    in.Expect(size_define);
    sizes.push_back(
        static_cast<std::size_t>(in.Decimal(1, PanelBytesSize + 1, "a compressed size")));
    in.Expect("\n");
  }
  in.Expect(kLinkageStart);
  info.is_static = source.substr(in.Pos()).starts_with("static ");
  const std::string object =
      (info.is_static ? "static " : "extern ") + DataObject(info, n);
  in.Expect(object);
  const std::string_view after = source.substr(in.Pos());
  if (after.starts_with("_")) {
    info.animated = true;
    info.layout = PanelFramesLayout::Arrays;
    info.compressed = !sizes.empty();
  } else if (after.starts_with(Bracketed(frames) + "[") ||
             frames != 1) {
    info.animated = true;
    info.layout = PanelFramesLayout::Grid;
  } else if (after.starts_with(SizeBracket(n))) {
    info.compressed = true;
    const std::size_t at = source.rfind("\n#define " + n + "_BYTES ", in.Pos()) +
                           std::string_view("\n#define _BYTES ").size() + n.size();
    std::size_t size = 0;
    for (std::size_t i = at; i < source.size() && IsDigit(source[i]); ++i)
      size = size * 10 + std::size_t(source[i] - '0');
    if (size > PanelBytesSize + 1)
      in.Fail(at, Sentence<Refusal::NumberAbove>("a compressed size", PanelBytesSize + 1));
    sizes.push_back(size);
  }
  if (info.compressed && sizes.size() != frames)
    in.Fail(in.Pos(), Sentence<Refusal::ExpectedFound>(
                          "#define " + FrameName(n, sizes.size()) + "_BYTES", "its declaration"));
  if (info.compressed) info.compressed_sizes = sizes;
  if (far != PanelCFar(info, frames))
    in.Fail(body, far ? Sentence<Refusal::SourceFarNotNeeded>()
                      : Sentence<Refusal::SourceFarNeeded>());

  // Everything else but the bytes and the delays follows from what was
  // read, so it is checked against what the writer would write.
  in.Seek(body);
  in.Expect(SourceHead(info, frames));

  out.frames.reserve(
      std::min<std::size_t>(frames, source.size() / PanelTextSize + 1));
  const bool arrays = Arrays(info);
  for (std::size_t f = 0; f < frames; ++f) {
    // SourceHead ends before the first frame's definition with arrays.
    if (arrays || info.compressed) in.Expect(DefinitionStart(info, frames, f));
    if (info.compressed) {
      out.frames.push_back(ReadPacked(in, f, info.compressed_sizes[f]));
      in.Expect(kArrayEnd);
      continue;
    }
    if (!arrays && info.animated) in.Expect(kFrameStart);
    PanelBytes& bytes = out.frames.emplace_back();
    std::size_t k = 0;
    for (std::size_t y = 0; y < PanelHeight; ++y) {
      for (std::size_t i = 0; i < PanelRowBytes; ++i) {
        in.Expect("0x");
        const int hi = in.Hex(), lo = in.Hex();
        bytes[k++] = static_cast<std::uint8_t>(hi << 4 | lo);
        in.Expect(",");
      }
      in.Expect("\n");
    }
    if (arrays)
      in.Expect(kArrayEnd);
    else if (info.animated)
      in.Expect(kFrameEnd);
  }
  if (arrays)
    in.Expect(Table(info, frames) + ReachCheck(info, frames));
  else if (!info.compressed)
    in.Expect(kArrayEnd);
  out.compressed = info.compressed;
  if (info.animated) {
    in.Expect(DelaysStart(info, frames));
    for (std::size_t f = 0; f < frames; ++f) {
      out.delays_ms.push_back(
          static_cast<std::uint32_t>(in.Decimal(0, UINT32_MAX, "a delay")));
      in.Expect(",\n");
    }
    in.Expect(kArrayEnd);
    in.Expect(FrameBytesTable(info, frames));
  }
  in.Expect(Sizes(info, frames));
  in.Expect(kEpilogue);
  in.Expect(SharedMacrosEnd(n));
  in.ExpectEnd();
  return out;
}

DecodedPanel DecodePanelData(std::string_view data) {
  const bool text_like = data.starts_with("0x");
  const bool c_like = data.starts_with("/*") || data.starts_with("#");
  DecodedPanel out;
  if (data.size() == PanelBytesSize) {
    if (text_like || c_like) {
      try {
        if (text_like)
          DecodePanelTextBytes(data);
        else
          DecodePanelC(data);
      } catch (const PanelDataError& e) {
        // Well formed to its last byte: a text or source cut short, not
        // binary data that happens to start like one.
        if (e.offset == data.size()) throw;
      }
    }
    out.format = PanelFormat::Binary;
    out.frames.push_back(DecodePanelBinary(data));
    return out;
  }
  if (text_like) {
    out.format = PanelFormat::Text;
    out.frames.push_back(DecodePanelTextBytes(data));
    return out;
  }
  if (c_like) return DecodePanelC(data);
  if (PanelRleLike(data)) {
    out.format = PanelFormat::Binary;
    out.compressed = true;
    out.frames.push_back(PanelBytesOfRle(data));
    return out;
  }
  throw PanelDataError(std::min(data.size(), PanelBytesSize),
                       Sentence<Refusal::NotPanelData>(PanelBytesSize, data.size()));
}
