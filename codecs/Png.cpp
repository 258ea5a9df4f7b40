#include "Png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "ColourProfile.h"
#include "base/Refusals.h"
#include "base/SafeSave.h"
#include "base/SysUtils.h"
#include "base/Text.h"

namespace {

// libpng reports errors by longjmp: the message is kept here and thrown as
// an exception once control is back in our own frame.
struct ErrorState {
  std::jmp_buf jump;
  char message[200] = "";
  // libpng's word on an iCCP chunk it dropped (too large for its limits):
  // a profile must not be lost unsaid.
  char profile_dropped[200] = "";
};

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  std::longjmp(state->jump, 1);
}
void OnWarning(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  if (std::strncmp(message, "iCCP: ", 6) == 0 && !*state->profile_dropped)
    std::snprintf(state->profile_dropped, sizeof state->profile_dropped, "%s", message + 6);
}

// A libpng read or write struct with its info struct, destroyed together.
// Either may be null when libpng could not allocate it.
class PngStructs {
 public:
  enum Kind { Reading, Writing };
  PngStructs(Kind kind, ErrorState& state) : kind_(kind) {
    png_ = kind == Reading
               ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError,
                                        OnWarning)
               : png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError,
                                         OnWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngStructs() {
    if (kind_ == Reading)
      png_destroy_read_struct(&png_, &info_, nullptr);
    else
      png_destroy_write_struct(&png_, &info_);
  }
  PngStructs(const PngStructs&) = delete;
  PngStructs& operator=(const PngStructs&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  Kind kind_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Deflate shrinks data at most about 1,032 times: a file much shorter than
// that for its stated size cannot be complete.
constexpr std::uint64_t kMaxDeflateRatio = 1100;

constexpr png_uint_32 kIdat = 0x49444154;  // "IDAT" as libpng names chunks

// Where libpng's reads come from, and how the last of them ended.
struct Source {
  TInputFile& in;
  // The input ended where its length said it would: no file that shrank
  // while it was read.
  bool ended = false;
  char failure[200] = "";
  // Once the last row is read, libpng still inflates what is left of the
  // image data, into nothing: a file of a few pixels could make it inflate
  // gigabytes. From the last row on, the image data read may inflate no
  // further than what the decoded picture and its profile leave of the
  // decoded-size limit, each byte counted as the most it can inflate to,
  // but for the first free ones, which may hold the last row itself.
  bool last_row = false;
  std::uint64_t free_bytes = 0;
  std::uint64_t inflatable = 0;
};

void ReadFromInput(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  TInputFile& in = source->in;
  std::size_t got = 0;
  // An exception must not cross libpng's frames: it becomes libpng's error.
  try {
    got = in.Read(data, length);
  } catch (const EReadError& e) {
    std::snprintf(source->failure, sizeof source->failure, "%s", e.Reason.c_str());
  }
  if (*source->failure) png_error(png, source->failure);
  if (source->last_row && png_get_io_chunk_type(png) == kIdat &&
      (png_get_io_state(png) & PNG_IO_CHUNK_DATA) != 0) {
    const std::uint64_t free = std::min<std::uint64_t>(got, source->free_bytes);
    source->free_bytes -= free;
    const std::uint64_t most = (got - free) * kMaxDeflateRatio;
    if (most > source->inflatable) {
      try {
        std::snprintf(source->failure, sizeof source->failure, "%s",
                      Sentence<Refusal::PngExtraImageData>(MaxPictureBytes >> 20).c_str());
      } catch (const std::bad_alloc&) {
        std::snprintf(source->failure, sizeof source->failure, "%s",
                      SentenceOf(Refusal::OutOfMemory).data());
      }
      png_error(png, source->failure);
    }
    source->inflatable -= most;
  }
  if (got != length) {
    source->ended = !in.Size() || in.Position() >= *in.Size();
    png_error(png, SentenceOf(Refusal::PngCutShort).data());
  }
}

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The stated size, checked before libpng sees it: libpng's own limit says
// only "Invalid IHDR data".
void CheckHeader(TInputFile& in) {
  // Where there is no IHDR to read, libpng names what is wrong.
  if (const auto size = PeekPngSize(in))
    CheckDecodedSize(in.Name(), size->Width, size->Height);
}

// libpng's reading of what follows the image data, up to IEND. A file that
// simply ends there holds the whole picture, and common readers take it:
// so do we. Its own frame, as png_error jumps back to the latest setjmp.
bool FinishReading(png_structp png, ErrorState& state, const Source& source) {
  if (setjmp(state.jump)) return source.ended && !*source.failure;
  png_read_end(png, nullptr);
  return true;
}

// libpng's words for a failed allocation, alone or after a chunk's name
// ("IDAT: insufficient memory" from zlib); its other messages that mention
// memory are about the file.
bool MeansOutOfMemory(std::string_view message) {
  if (message.size() > 6 && message[4] == ':' && message[5] == ' ')
    message.remove_prefix(6);
  return SameText(message, "out of memory") ||
         SameText(message, "insufficient memory");
}

// The chunks that say what the colour numbers mean are taken raw: libpng
// checks them against each other and drops, with no more than a warning,
// any it finds wanting, a damaged profile among them. They are judged here
// and by ConvertToSrgb instead.
constexpr png_byte kColourChunks[] = "iCCP\0sRGB\0gAMA\0cHRM";
// Text says nothing about the pixels: it is skipped unread, where libpng
// would inflate and keep every compressed text chunk, a megabyte each.
constexpr png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";

// An inflate stream, ended whatever happens.
struct Inflater {
  z_stream z{};
  Inflater() {
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&z); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// An iCCP chunk's profile: a name of 1 to 79 bytes, a zero byte, the
// compression method (0, deflate) and the compressed profile, which may
// not grow beyond MaxProfileBytes.
std::vector<std::uint8_t> InflateProfile(const png_byte* data, std::size_t size,
                                         const String& name) {
  const auto unreadable = [&](const String& why) {
    throw EReadError(name, Sentence<Refusal::ProfileUnreadableBecause>(why));
  };
  const png_byte* end = data + size;
  const png_byte* zero = std::find(data, std::min(end, data + 80), png_byte{0});
  if (zero == data || zero == std::min(end, data + 80)) unreadable(Sentence<Refusal::PngIccpNoName>());
  if (end - zero < 2 || zero[1] != 0) unreadable(Sentence<Refusal::PngIccpNotDeflate>());
  Inflater inflater;
  z_stream& z = inflater.z;
  z.next_in = const_cast<png_bytep>(zero + 2);
  z.avail_in = static_cast<uInt>(end - (zero + 2));  // libpng keeps chunks below 8 MB
  std::vector<std::uint8_t> profile;
  for (;;) {
    if (z.total_out == profile.size()) {
      if (profile.size() > MaxProfileBytes)
        throw EReadError(name, Sentence<Refusal::ProfileTooLarge>(MaxProfileBytes >> 20));
      profile.resize(std::min<std::size_t>(2 * profile.size() + 4096, MaxProfileBytes + 1));
    }
    z.next_out = profile.data() + z.total_out;
    z.avail_out = static_cast<uInt>(profile.size() - z.total_out);
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result == Z_OK || (result == Z_BUF_ERROR && z.avail_out == 0)) continue;
    unreadable(z.avail_in == 0 ? Sentence<Refusal::PngProfileDataCutShort>()
                               : Sentence<Refusal::PngProfileDataDamaged>());
  }
  if (z.total_out > MaxProfileBytes)
    throw EReadError(name, Sentence<Refusal::ProfileTooLarge>(MaxProfileBytes >> 20));
  profile.resize(z.total_out);
  return profile;
}

// White point and primaries that are chromaticities of real colours, not
// on one line: PNG readers ignore a cHRM chunk that is not.
bool PlausibleChromaticities(const std::array<std::uint32_t, 8>& v) {
  double m[3][3];
  for (std::size_t i = 0; i < 4; ++i) {
    const double x = v[2 * i] / 1e5, y = v[2 * i + 1] / 1e5;
    if (!(y > 0) || x + y > 1) return false;
    if (i > 0) m[0][i - 1] = x, m[1][i - 1] = y, m[2][i - 1] = 1 - x - y;
  }
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return std::abs(det) > 1e-6;
}

// What the colour chunks before the image data say. The first of each
// counts; a gAMA, cHRM or sRGB chunk that cannot be right is ignored, as
// libpng and browsers ignore it; an iCCP chunk that cannot be read is not.
TColourDescription ColourDescription(png_structp png, png_infop info, const ErrorState& state,
                                     const String& name) {
  TColourDescription colour;
  bool profile = false;
  png_unknown_chunkp chunks = nullptr;
  const int count = png_get_unknown_chunks(png, info, &chunks);
  for (int i = 0; i < count; ++i) {
    const png_unknown_chunk& chunk = chunks[i];
    const std::string_view type(reinterpret_cast<const char*>(chunk.name), 4);
    if (type == "iCCP" && !profile) {
      profile = true;
      colour.Icc = InflateProfile(chunk.data, chunk.size, name);
    } else if (type == "sRGB" && chunk.size == 1 && chunk.data[0] <= 3) {
      colour.Srgb = true;
    } else if (type == "gAMA" && chunk.size == 4 && !colour.Gamma) {
      // libpng's range: 1/6250 to 6250.
      const std::uint32_t gamma = Be32(chunk.data);
      if (gamma >= 16 && gamma <= 625000000) colour.Gamma = gamma;
    } else if (type == "cHRM" && chunk.size == 32 && !colour.Chromaticities) {
      std::array<std::uint32_t, 8> values;
      for (std::size_t v = 0; v < 8; ++v) values[v] = Be32(chunk.data + 4 * v);
      if (PlausibleChromaticities(values)) colour.Chromaticities = values;
    }
  }
  // libpng drops a chunk beyond its limit above, with a warning.
  if (!profile && *state.profile_dropped) {
    if (std::strstr(state.profile_dropped, "too large") ||
        std::strstr(state.profile_dropped, "memory limits"))
      throw EReadError(name, Sentence<Refusal::ProfileTooLarge>(MaxProfileBytes >> 20));
    throw EReadError(name, Sentence<Refusal::ProfileUnreadableBecause>(state.profile_dropped));
  }
  return colour;
}

TDecodedPicture Read(TInputFile& in, const TDecodeHints& hints) {
  CheckHeader(in);
  ErrorState state;
  const PngStructs structs(PngStructs::Reading, state);
  png_structp png = structs.png();
  png_infop info = structs.info();
  if (!png || !info) throw std::bad_alloc();

  Source source{in};
  TDecodedPicture picture;
  std::vector<png_bytep> rows;
  std::array<TColor, 256> colours{};  // a palette's, with alpha when kept
  if (setjmp(state.jump)) {
    // Only the texts below were written since setjmp; the vectors' storage
    // is freed by their destructors as the exception leaves this frame.
    // Running out of memory is not the file's fault: it is said as such.
    if (MeansOutOfMemory(state.message)) throw std::bad_alloc();
    throw EReadError(in.Name(), state.message);
  }
  png_set_read_fn(png, &source, ReadFromInput);
  png_set_user_limits(png, MaxPictureSide, MaxPictureSide);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kColourChunks, 4);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
  // No chunk of ours is larger than a profile deflated with room to spare;
  // libpng holds chunks it keeps twice over while it reads them.
  png_set_chunk_malloc_max(png, MaxProfileBytes + (std::size_t{64} << 10));
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  CheckDecodedSize(in.Name(), width, height);
  // A stream's length is known only at its end: it may make us allocate
  // the picture its header states, never more.
  const std::uint64_t raw = std::uint64_t{height} * (png_get_rowbytes(png, info) + 1);
  if (in.Size() && raw > 4096 && (raw - 4096) / kMaxDeflateRatio > *in.Size())
    png_error(png, SentenceOf(Refusal::PngCutShortForSize).data());

  picture.Colour = ColourDescription(png, info, state, in.Name());
  // Alpha only where the file has it and it is asked for.
  const png_byte colour_type = png_get_color_type(png, info);
  const bool keep_alpha = hints.KeepAlpha && ((colour_type & PNG_COLOR_MASK_ALPHA) != 0 ||
                                              png_get_valid(png, info, PNG_INFO_tRNS) != 0);

  // libpng's expansion of a palette turns an index past its end into
  // black: indexes are read as they are and looked up here instead.
  const bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  int palette_size = 0;
  if (indexed) {
    png_colorp entries = nullptr;
    if (!png_get_PLTE(png, info, &entries, &palette_size) || palette_size <= 0)
      png_error(png, SentenceOf(Refusal::PngPaletteMissing).data());
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    if (!png_get_tRNS(png, info, &alpha, &alpha_count, nullptr)) alpha_count = 0;
    for (int i = 0; i < palette_size && i < 256; ++i) {
      const std::uint32_t a = !keep_alpha ? 0 : i < alpha_count ? alpha[i] : 0xFF;
      const png_color& e = entries[i];
      colours[static_cast<std::size_t>(i)] = RGB(e.red, e.green, e.blue) | a << 24;
    }
    png_set_packing(png);  // 1, 2 and 4-bit indexes as bytes
  } else {
    // Whatever the file holds, the rows come out as R G B A bytes, which
    // on this machine is exactly the layout of a colour with alpha on top.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (keep_alpha) {
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    } else {
      png_set_strip_alpha(png);
      png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
  }
  const int passes = png_set_interlace_handling(png);
  // The last row compressed: its filter byte and bytes, stored (deflate's
  // worst), with room for libpng's read ahead and zlib's framing.
  const std::uint64_t last_row_bytes = 2 * (std::uint64_t{png_get_rowbytes(png, info)} + 1) + 65536;
  png_read_update_info(png, info);
  const std::size_t row_bytes = std::size_t{width} * (indexed ? 1 : 4);
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, SentenceOf(Refusal::PngRowLayout).data());

  static_assert(std::endian::native == std::endian::little,
                "rows are read straight into 0x00BBGGRR colours");
  picture.Width = static_cast<int>(width);
  picture.Height = static_cast<int>(height);
  picture.HasAlpha = keep_alpha;
  const std::size_t count = std::size_t{width} * height;
  picture.Pixels.assign(count, clBlack);
  // Indexes, a byte each, go into the first quarter of the picture's own
  // memory, and are looked up from the last one back.
  auto* bytes = reinterpret_cast<std::uint8_t*>(picture.Pixels.data());
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = bytes + std::size_t{y} * row_bytes;
  // A part of the picture (a crop's) is read down to its last row and no
  // further: the rows below are black, and the rest of the file unread, as
  // a picture cut there. An interlaced picture's every pass but the last
  // holds rows of the part, and is read whole; the last one (every other
  // row, half the picture) stops at the part's last row.
  png_uint_32 bottom = height;
  if (hints.UsedWidth > 0 && hints.UsedHeight > 0)
    bottom = static_cast<png_uint_32>(std::clamp<std::int64_t>(
        std::int64_t{hints.UsedTop} + hints.UsedHeight, 0, height));
  const std::size_t read = std::size_t{width} * bottom;
  // As png_read_image reads them, with the last row told apart.
  for (int pass = 0; pass < passes; ++pass) {
    const png_uint_32 rows_read = pass + 1 == passes ? bottom : height;
    for (png_uint_32 y = 0; y < rows_read; ++y) {
      if (pass + 1 == passes && y + 1 == height) {
        source.last_row = true;
        source.free_bytes = last_row_bytes;
        source.inflatable =
            MaxPictureBytes -
            std::min<std::uint64_t>(MaxPictureBytes,
                                    4 * std::uint64_t{count} + picture.Colour.Icc.size());
      }
      png_read_row(png, rows[y], nullptr);
    }
  }
  // What the first passes left of the rows below a part goes: only whole
  // rows are the picture's.
  if (passes > 1)
    std::fill(bytes + row_bytes * bottom, bytes + row_bytes * height, std::uint8_t{0});
  if (indexed) {
    const auto outside = std::find_if(bytes, bytes + read, [&](std::uint8_t index) {
      return index >= palette_size;
    });
    if (outside != bytes + read)
      throw EReadError(in.Name(), Sentence<Refusal::PaletteIndexOutside>(*outside, palette_size));
  }
  if (bottom == height && !FinishReading(png, state, source)) {
    if (MeansOutOfMemory(state.message)) throw std::bad_alloc();
    throw EReadError(in.Name(), state.message);
  }
  if (indexed) {
    for (std::size_t i = read; i-- > 0;) {
      const std::uint8_t index = bytes[i];
      picture.Pixels[i] = colours[index];
    }
  }
  return picture;
}

void WriteToBuffer(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void Flush(png_structp) {}

}  // namespace

bool IsPngSignature(std::span<const std::uint8_t> Bytes) {
  // Told without libpng, as png_sig_cmp tells it: the page loads libpng
  // only for a PNG, and every file is sniffed for one first.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return Bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, Bytes.begin());
}

std::optional<TPictureSize> PeekPngSize(TInputFile& In) {
  const auto head = In.PeekStart(24);
  if (head.size() < 24 || !IsPngSignature(head) ||
      std::memcmp(head.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  return TPictureSize{Be32(head.data() + 16), Be32(head.data() + 20)};
}

TDecodedPicture ReadPng(TInputFile& In, const TDecodeHints& Hints) { return Read(In, Hints); }

namespace {

// Width x Height colours as a whole 8-bit RGB PNG in memory; libpng's
// failures raise EWriteError naming FileName.
std::vector<std::uint8_t> EncodePng(const String& FileName, const TColor* Pixels, int Width,
                                    int Height) {
  std::vector<std::uint8_t> encoded;
  ErrorState state;
  const PngStructs structs(PngStructs::Writing, state);
  png_structp png = structs.png();
  png_infop info = structs.info();
  std::vector<png_bytep> rows(static_cast<std::size_t>(Height));
  if (!png || !info || setjmp(state.jump))
    throw EWriteError(FileName, png && info ? state.message : Sentence<Refusal::OutOfMemory>());
  png_set_write_fn(png, &encoded, WriteToBuffer, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Colours are R G B 0 in memory: the filler byte is dropped on writing.
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < Height; ++y)
    rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(
        const_cast<TColor*>(Pixels + static_cast<std::size_t>(y) * Width));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return encoded;
}

void PutBe32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}
void PutBe16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 8 & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

// A chunk as PNG frames it: length, type, data, and the CRC of type and data.
void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type).append(data);
  const auto* checked = reinterpret_cast<const Bytef*>(out.data() + start);
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, checked, static_cast<uInt>(out.size() - start))));
}

// A delay in milliseconds as APNG's fraction of two 16-bit numbers: the
// finest of milliseconds, hundredths, tenths and seconds that holds it,
// exactly where one does (GIF's delays, in hundredths, always are).
std::pair<std::uint16_t, std::uint16_t> DelayFraction(std::uint32_t ms) {
  for (const std::uint32_t per_second : {1000u, 100u, 10u}) {
    const std::uint32_t unit = 1000 / per_second;
    if (ms % unit == 0 && ms / unit <= 0xFFFF)
      return {static_cast<std::uint16_t>(ms / unit), static_cast<std::uint16_t>(per_second)};
  }
  for (const std::uint32_t per_second : {1000u, 100u, 10u}) {
    const std::uint32_t unit = 1000 / per_second;
    if ((ms + unit / 2) / unit <= 0xFFFF)
      return {static_cast<std::uint16_t>((ms + unit / 2) / unit),
              static_cast<std::uint16_t>(per_second)};
  }
  return {static_cast<std::uint16_t>(std::min<std::uint32_t>((ms + 500) / 1000, 0xFFFF)), 1};
}

}  // namespace

void WritePng(const String& FileName, const TColor* Pixels, int Width, int Height) {
  const std::vector<std::uint8_t> encoded = EncodePng(FileName, Pixels, Width, Height);
  SaveToFileSafely(FileName, encoded.data(), encoded.size());
}

TApngWriter::TApngWriter(String Name, int Width, int Height, std::size_t Frames)
    : name_(std::move(Name)), width_(Width), height_(Height), frames_(Frames) {
  if (Width <= 0 || Height <= 0 || Frames < 1)
    throw std::invalid_argument("an animated PNG of no pixels or no frames");
}

std::string TApngWriter::Frame(const TColor* Pixels, std::uint32_t DelayMs) {
  if (written_ == frames_) throw std::logic_error("animated PNG: more frames than declared");
  const std::vector<std::uint8_t> png = EncodePng(name_, Pixels, width_, height_);
  std::string out;
  const auto text = [&](std::size_t at, std::size_t n) {
    return std::string_view(reinterpret_cast<const char*>(png.data()) + at, n);
  };
  // libpng's own chunks: the header to copy into the animation once, the
  // image data to wrap.
  std::vector<std::string_view> data;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = Be32(png.data() + at);
    if (length > png.size() - at - 12) break;
    const std::string_view type = text(at + 4, 4);
    if (written_ == 0 && type == "IHDR") {
      out.append(text(0, 8));           // the signature
      out.append(text(at, 12 + length));  // IHDR as libpng wrote it
      std::string control;  // acTL: the frames, played without end
      PutBe32(control, static_cast<std::uint32_t>(frames_));
      PutBe32(control, 0);
      PutChunk(out, "acTL", control);
    } else if (type == "IDAT") {
      data.push_back(text(at + 8, length));
    }
    at += 12 + std::size_t{length};
  }
  // fcTL: the whole picture, kept as it is under the next (dispose none),
  // replacing what was there (blend source).
  std::string control;
  PutBe32(control, sequence_++);
  PutBe32(control, static_cast<std::uint32_t>(width_));
  PutBe32(control, static_cast<std::uint32_t>(height_));
  PutBe32(control, 0);
  PutBe32(control, 0);
  const auto [numerator, denominator] = DelayFraction(DelayMs);
  PutBe16(control, numerator);
  PutBe16(control, denominator);
  control += '\0';
  control += '\0';
  PutChunk(out, "fcTL", control);
  // The first frame is the picture a reader without APNG shows: its data
  // stays IDAT; the others' goes into fdAT, each numbered on.
  for (const std::string_view d : data) {
    if (written_ == 0) {
      PutChunk(out, "IDAT", d);
      continue;
    }
    std::string frame_data;
    PutBe32(frame_data, sequence_++);
    frame_data.append(d);
    PutChunk(out, "fdAT", frame_data);
  }
  ++written_;
  return out;
}

std::string TApngWriter::Tail() const {
  if (written_ != frames_) throw std::logic_error("animated PNG: fewer frames than declared");
  std::string out;
  PutChunk(out, "IEND", {});
  return out;
}
