#include "Jpeg.h"

// jpeglib.h takes FILE and size_t from these without including them.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: its configuration says which messages there are.
#include <jerror.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ColourProfile.h"
#include "Exif.h"
#include "base/Limits.h"
#include "base/Refusals.h"
#include "base/SysUtils.h"

namespace {

// ---- The frame header, as the first bytes tell it (for the size and the
// memory a file needs before anything is decoded).

constexpr int kMaxComponents = 4;  // more are refused by the reader too

struct FrameHeader {
  std::uint32_t width = 0, height = 0;
  int orientation = 1;
  bool progressive = false;
  bool single_scan = true;  // the first scan holds every component
  int components = 0;
  std::array<int, kMaxComponents> h{}, v{};  // sampling factors
  std::array<int, kMaxComponents> id{};      // as the scans name them
  std::uint64_t first_scan = 0;              // where its SOS marker is
};

bool IsFrameMarker(int code) {
  // SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 &&
         code != 0xCC;
}

// Bytes of In at any offset: from the first 64 KiB as peeked, and past
// them from a file (a stream cannot go ahead without consuming).
class HeaderBytes {
 public:
  explicit HeaderBytes(TInputFile& in) : in_(in), head_(in.PeekStart(65536)) {}
  bool Read(std::uint64_t at, void* out, std::size_t n) {
    if (n == 0) return true;  // an empty marker's payload: out may be null
    if (at + n <= head_.size()) {
      std::memcpy(out, head_.data() + at, n);
      return true;
    }
    return in_.ReadAt(at, out, n) == n;
  }

 private:
  TInputFile& in_;
  std::span<const std::uint8_t> head_;
};

// Walks the markers from SOI to the first SOS; none where they cannot be
// read or make no sense.
std::optional<FrameHeader> ScanHeader(TInputFile& in) {
  if (!IsJpegSignature(in.PeekStart(3))) return std::nullopt;
  HeaderBytes bytes(in);
  FrameHeader frame;
  bool framed = false, exif_seen = false;
  std::uint64_t at = 2;
  // Enough for any sane header; a file of tiny markers is not walked on
  // for ever.
  for (int markers = 0; markers < 4096; ++markers) {
    std::uint8_t m[4];
    if (!bytes.Read(at, m, 2) || m[0] != 0xFF) return std::nullopt;
    const int code = m[1];
    if (code == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    if (code == 0xD9) return std::nullopt;  // EOI before any scan
    if (!bytes.Read(at + 2, m + 2, 2)) return std::nullopt;
    const std::uint32_t length = std::uint32_t{m[2]} << 8 | m[3];
    if (length < 2) return std::nullopt;
    const bool wanted =
        IsFrameMarker(code) || code == 0xDA || (code == 0xE1 && !exif_seen);
    std::vector<std::uint8_t> payload(wanted ? length - 2 : 0);
    if (wanted && !bytes.Read(at + 4, payload.data(), payload.size()))
      return std::nullopt;
    if (IsFrameMarker(code) && !framed) {
      if (payload.size() < 6) return std::nullopt;
      frame.progressive =
          code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
      frame.height = std::uint32_t{payload[1]} << 8 | payload[2];
      frame.width = std::uint32_t{payload[3]} << 8 | payload[4];
      frame.components = payload[5];
      if (frame.components < 1 || frame.components > kMaxComponents ||
          payload.size() < 6 + 3 * std::size_t(frame.components))
        return std::nullopt;
      for (int c = 0; c < frame.components; ++c) {
        const int hv = payload[6 + 3 * c + 1];
        frame.h[c] = std::max(1, hv >> 4);
        frame.v[c] = std::max(1, hv & 15);
        frame.id[c] = payload[6 + 3 * c];
      }
      framed = true;
    } else if (code == 0xE1 && !exif_seen && payload.size() >= 6 &&
               std::memcmp(payload.data(), "Exif\0\0", 6) == 0) {
      exif_seen = true;
      frame.orientation = ExifOrientation(payload);
    } else if (code == 0xDA) {
      if (!framed || payload.empty()) return std::nullopt;
      frame.single_scan = payload[0] == frame.components;
      frame.first_scan = at;
      return frame;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// The blocks of component C that libjpeg keeps, rounded up to its sampling.
std::uint64_t ComponentBlocks(const FrameHeader& f, int c) {
  int hmax = 1, vmax = 1;
  for (int i = 0; i < f.components; ++i) {
    hmax = std::max(hmax, f.h[i]);
    vmax = std::max(vmax, f.v[i]);
  }
  const auto up = [](std::uint64_t n, std::uint64_t d) {
    return (n + d - 1) / d;
  };
  const std::uint64_t across =
      up(up(std::uint64_t{f.width} * f.h[c], hmax * 8u), f.h[c]) * f.h[c];
  const std::uint64_t down =
      up(up(std::uint64_t{f.height} * f.v[c], vmax * 8u), f.v[c]) * f.v[c];
  return across * down;
}

// Bytes libjpeg holds for a file whose scans come one after another: every
// block of every component, 64 coefficients of 2 bytes each.
std::uint64_t CoefficientBytes(const FrameHeader& f) {
  std::uint64_t bytes = 0;
  for (int c = 0; c < f.components; ++c) bytes += ComponentBlocks(f, c) * 128;
  return bytes;
}

// A file's scans, as its markers tell them before anything is decoded.
struct ScanCount {
  std::uint64_t scans = 0;
  // The blocks each scan goes over, summed: what decoding costs.
  std::uint64_t block_passes = 0;
};

// Walks a file's markers from its first scan to EOI, over the entropy-coded
// data between them (where 0xFF is followed by 0 or a restart marker), and
// counts its scans, up to one past MaxScans. Where the markers make no
// sense, the count stops there: libjpeg reaches the fault itself.
ScanCount CountScans(TInputFile& in, const FrameHeader& f, int max_scans) {
  ScanCount count;
  std::vector<std::uint8_t> piece(std::size_t{1} << 16);
  std::uint64_t piece_at = 0;
  std::size_t piece_size = 0;
  const auto byte_at = [&](std::uint64_t at) -> int {
    if (at < piece_at || at >= piece_at + piece_size) {
      piece_at = at;
      piece_size = in.ReadAt(at, piece.data(), piece.size());
      if (piece_size == 0) return -1;
    }
    return piece[static_cast<std::size_t>(at - piece_at)];
  };
  std::uint64_t at = f.first_scan;
  while (count.scans <= std::uint64_t(max_scans)) {
    // At a marker: FF, its code, and for SOS and the others, a length.
    if (byte_at(at) != 0xFF) return count;
    int code = byte_at(at + 1);
    while (code == 0xFF) code = byte_at(++at + 1);
    if (code < 0 || code == 0xD9) return count;
    const int high = byte_at(at + 2), low = byte_at(at + 3);
    if (high < 0 || low < 0) return count;
    const std::uint64_t length = std::uint64_t(high) << 8 | std::uint64_t(low);
    if (length < 2) return count;
    if (code == 0xDA) {
      ++count.scans;
      const int components = byte_at(at + 4);
      for (int i = 0; i < components; ++i) {
        const int id = byte_at(at + 5 + 2 * std::uint64_t(i));
        for (int c = 0; c < f.components; ++c)
          if (f.id[c] == id) count.block_passes += ComponentBlocks(f, c);
      }
      // The entropy-coded data up to the next marker.
      at += 2 + length;
      for (;;) {
        const int b = byte_at(at);
        if (b < 0) return count;
        if (b != 0xFF) {
          ++at;
          continue;
        }
        const int next = byte_at(at + 1);
        if (next < 0) return count;
        if (next == 0 || (next >= 0xD0 && next <= 0xD7)) {
          at += 2;
          continue;
        }
        break;
      }
    } else {
      at += 2 + length;
    }
  }
  return count;
}

// ---- Decoding through libjpeg.

// A progressive file may hold any number of scans, each a pass over every
// block: past this many, it is refused rather than decoded for minutes.
constexpr int kMaxScans = limit::JpegScans;
// Nor may its scans together go over its blocks more often than this. An
// encoder's progression passes over each block a few times (libjpeg's own
// ten scans go over the luma 5 times, each chroma 3 times); 64 passes would
// give every coefficient of every component a scan of its own. Beyond, the
// file can only be made to take seconds.
constexpr std::uint64_t kMaxPasses = limit::JpegPasses;

// libjpeg reports errors by a call that must not return: the message is
// kept here and the call jumps back to our own frame (Guarded), where it
// becomes an exception.
struct ErrorState {
  jpeg_error_mgr manager;  // first: libjpeg's pointer to it is one to this
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 64] = "";
  bool out_of_memory = false;
  // The scans decoding has met, and the blocks they go over, against the
  // most they may (set once the header is read).
  int scan = 0;
  std::uint64_t block_passes = 0, max_block_passes = ~std::uint64_t{0};
};

ErrorState& StateOf(j_common_ptr cinfo) {
  return *reinterpret_cast<ErrorState*>(cinfo->err);
}

[[noreturn]] void Fail(j_common_ptr cinfo, const char* message) {
  ErrorState& state = StateOf(cinfo);
  std::snprintf(state.message, sizeof state.message, "%s", message);
  std::longjmp(state.jump, 1);
}

[[noreturn]] void OnError(j_common_ptr cinfo) {
  ErrorState& state = StateOf(cinfo);
  state.out_of_memory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
  (*cinfo->err->format_message)(cinfo, state.message);
  std::longjmp(state.jump, 1);
}

// Warnings that mean pixels are missing or wrong are errors: libjpeg would
// go on with grey or zeroed blocks and pass the picture off as good. The
// others (extraneous bytes before a marker, an unknown Adobe transform, a
// bad ICC marker) leave every pixel as the file gives it.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // tracing
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
      Fail(cinfo, SentenceOf(Refusal::JpegCutShort).data());
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      OnError(cinfo);
    default:
      break;
  }
}
void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  ErrorState& state = StateOf(cinfo);
  // Only a file's scans are counted before decoding: a stream's are
  // counted as they come.
  if (d->input_scan_number != state.scan) {
    state.scan = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan; ++i)
      state.block_passes += std::uint64_t{d->cur_comp_info[i]->width_in_blocks} *
                            d->cur_comp_info[i]->height_in_blocks;
  }
  const bool scans = d->input_scan_number > kMaxScans;
  if (scans || state.block_passes > state.max_block_passes) {
    // The sentence is copied, and gone, before the jump.
    std::snprintf(state.message, sizeof state.message, "%s",
                  scans ? Sentence<Refusal::JpegTooManyScans>(kMaxScans).c_str()
                        : Sentence<Refusal::JpegTooManyPasses>(kMaxPasses).c_str());
    std::longjmp(state.jump, 1);
  }
}

// Where libjpeg's bytes come from: In, through a buffer of our own.
struct Source {
  jpeg_source_mgr manager;  // first, as for ErrorState
  TInputFile* in = nullptr;
  std::vector<JOCTET> buffer;
  bool in_header = true;  // before the first scan
};

Source& SourceOf(j_decompress_ptr cinfo) {
  return *reinterpret_cast<Source*>(cinfo->src);
}

// The end of the input where libjpeg wants more. Before the first scan
// that is also a file of no JPEG data after its signature: libjpeg skips
// bytes that are not a marker looking for one.
[[noreturn]] void CutShort(j_decompress_ptr cinfo) {
  Fail(reinterpret_cast<j_common_ptr>(cinfo),
       SourceOf(cinfo).in_header
           ? SentenceOf(Refusal::JpegCutShortBeforeScan).data()
           : SentenceOf(Refusal::JpegCutShort).data());
}

// Only EReadError comes from In; it must not cross libjpeg's frames.
template <class Read>
std::uint64_t FromInput(j_decompress_ptr cinfo, Read&& read) {
  char failure[200] = "";
  std::uint64_t got = 0;
  try {
    got = read();
  } catch (const EReadError& e) {
    std::snprintf(failure, sizeof failure, "%s", e.Reason.c_str());
  }
  if (*failure) Fail(reinterpret_cast<j_common_ptr>(cinfo), failure);
  return got;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  Source& source = SourceOf(cinfo);
  const auto got = static_cast<std::size_t>(FromInput(cinfo, [&] {
    return source.in->Read(source.buffer.data(), source.buffer.size());
  }));
  if (got == 0) CutShort(cinfo);
  source.manager.next_input_byte = source.buffer.data();
  source.manager.bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  Source& source = SourceOf(cinfo);
  auto n = static_cast<std::uint64_t>(count);
  if (n <= source.manager.bytes_in_buffer) {
    source.manager.next_input_byte += n;
    source.manager.bytes_in_buffer -= n;
    return;
  }
  n -= source.manager.bytes_in_buffer;
  source.manager.bytes_in_buffer = 0;
  if (FromInput(cinfo, [&] { return source.in->Skip(n); }) < n) CutShort(cinfo);
}

// The APP markers kept: the first EXIF block, and the ICC profile's
// pieces. libjpeg's own saving would keep every marker whole, without end
// on a stream; here everything else is skipped past.
// "ICC_PROFILE\0", the piece's number, the count of pieces.
constexpr std::size_t kIccHeader = 14;

struct Markers {
  bool exif_seen = false;
  int orientation = 1;
  std::array<std::uint8_t, 65535> scratch;
  std::vector<std::vector<std::uint8_t>> icc;  // by sequence number - 1
  std::vector<char> icc_seen;                  // likewise
  std::uint64_t icc_bytes = 0;                 // of the pieces kept
  // Why the pieces make no profile, as the first fault showed it; empty
  // while they may.
  String icc_fault;
  bool icc_too_large = false;
};

unsigned NextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

void ReadBytes(j_decompress_ptr cinfo, std::uint8_t* out, std::size_t n) {
  jpeg_source_mgr* src = cinfo->src;
  while (n > 0) {
    if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
    const std::size_t k = std::min(n, src->bytes_in_buffer);
    std::memcpy(out, src->next_input_byte, k);
    src->next_input_byte += k;
    src->bytes_in_buffer -= k;
    out += k;
    n -= k;
  }
}

Markers& MarkersOf(j_decompress_ptr cinfo) {
  return *static_cast<Markers*>(cinfo->client_data);
}

// The payload of the marker libjpeg has just met, into the scratch area.
std::size_t ReadPayload(j_decompress_ptr cinfo) {
  const unsigned high = NextByte(cinfo);
  const unsigned length = high << 8 | NextByte(cinfo);
  if (length < 2)
    Fail(reinterpret_cast<j_common_ptr>(cinfo), SentenceOf(Refusal::JpegBogusMarkerLength).data());
  Markers& markers = MarkersOf(cinfo);
  ReadBytes(cinfo, markers.scratch.data(), length - 2);
  return length - 2;
}

boolean OnApp1(j_decompress_ptr cinfo) {
  Markers& markers = MarkersOf(cinfo);
  const std::size_t n = ReadPayload(cinfo);
  if (SourceOf(cinfo).in_header && !markers.exif_seen && n >= 6 &&
      std::memcmp(markers.scratch.data(), "Exif\0\0", 6) == 0) {
    markers.exif_seen = true;
    markers.orientation = ExifOrientation({markers.scratch.data(), n});
  }
  return TRUE;
}

boolean OnApp2(j_decompress_ptr cinfo) {
  Markers& markers = MarkersOf(cinfo);
  const std::size_t n = ReadPayload(cinfo);
  const std::uint8_t* p = markers.scratch.data();
  if (!SourceOf(cinfo).in_header || n < kIccHeader ||
      std::memcmp(p, "ICC_PROFILE\0", 12) != 0)
    return TRUE;
  const int number = p[12], count = p[13];
  if (!markers.icc_fault.empty() || markers.icc_too_large) return TRUE;
  // As libjpeg's own reader: pieces numbered 1 to a count that every piece
  // states alike, each once. Anything else is refused once the header is
  // read: converting as if the picture were sRGB would give wrong colours
  // without a word.
  const auto at = static_cast<std::size_t>(number - 1);
  bool allocated = true;
  try {
    if (number < 1 || number > count) {
      markers.icc_fault = Sentence<Refusal::JpegIccPieceNumbered>(number, count);
    } else if (!markers.icc.empty() &&
               markers.icc.size() != std::size_t(count)) {
      markers.icc_fault = Sentence<Refusal::JpegIccPiecesDisagree>();
    } else if (!markers.icc.empty() && markers.icc_seen[at]) {
      markers.icc_fault = Sentence<Refusal::JpegIccPieceTwice>(number, count);
    } else if ((markers.icc_bytes += n - kIccHeader) > MaxProfileBytes) {
      // Up to 255 pieces of 64 KiB: kept no further than the limit.
      markers.icc_too_large = true;
      markers.icc = {};
    } else {
      markers.icc.resize(std::size_t(count));
      markers.icc_seen.resize(std::size_t(count));
      markers.icc[at].assign(p + kIccHeader, p + n);
      markers.icc_seen[at] = 1;
    }
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    StateOf(reinterpret_cast<j_common_ptr>(cinfo)).out_of_memory = true;
    Fail(reinterpret_cast<j_common_ptr>(cinfo), SentenceOf(Refusal::OutOfMemory).data());
  }
  return TRUE;
}

// The whole profile, its pieces in order; empty where there is none.
// Raises EReadError naming Name for pieces that make no whole profile.
std::vector<std::uint8_t> AssembledProfile(const Markers& markers,
                                           const String& name) {
  const auto unreadable = [&](const String& why) {
    throw EReadError(name, Sentence<Refusal::ProfileUnreadableBecause>(why));
  };
  if (markers.icc_too_large)
    throw EReadError(name, Sentence<Refusal::ProfileTooLarge>(MaxProfileBytes >> 20));
  if (!markers.icc_fault.empty()) unreadable(markers.icc_fault);
  for (std::size_t i = 0; i < markers.icc_seen.size(); ++i)
    if (!markers.icc_seen[i])
      unreadable(Sentence<Refusal::JpegIccPieceMissing>(i + 1, markers.icc_seen.size()));
  std::vector<std::uint8_t> profile;
  profile.reserve(markers.icc_bytes);
  for (const auto& piece : markers.icc)
    profile.insert(profile.end(), piece.begin(), piece.end());
  return profile;
}

// Everything one decoding holds; libjpeg's memory goes with the struct.
struct Decoding {
  ErrorState error;
  Source source;
  Markers markers;
  jpeg_progress_mgr progress{};
  jpeg_decompress_struct cinfo{};
  bool created = false;
  ~Decoding() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Runs Body, in which libjpeg may jump back here on an error; Body holds
// nothing that needs destroying, as a jump would skip it.
template <class Body>
bool Guarded(ErrorState& state, Body&& body) {
  if (setjmp(state.jump)) return false;
  body();
  return true;
}

[[noreturn]] void Raise(TInputFile& in, const Decoding& d) {
  if (d.error.out_of_memory) throw std::bad_alloc();
  throw EReadError(in.Name(), d.error.message);
}

// Adobe's CMYK, inverted as Photoshop stores it (and as browsers read every
// CMYK JPEG without a profile): the ink's complement times the black's,
// rounded down as Chromium's decoder rounds it (c * k / 255), so that the
// web page, which gets the browser's colours, gives the same bytes.
std::uint8_t InkTimesBlack(unsigned a, unsigned b) {
  return static_cast<std::uint8_t>(a * b / 255);
}

std::uint64_t Blocks(const jpeg_component_info& c) {
  return std::uint64_t{c.width_in_blocks} * c.height_in_blocks;
}

}  // namespace

bool IsJpegSignature(std::span<const std::uint8_t> Bytes) {
  return Bytes.size() >= 3 && Bytes[0] == 0xFF && Bytes[1] == 0xD8 &&
         Bytes[2] == 0xFF;
}

void ProbeJpeg(TInputFile& In, TPictureProbe& Probe) {
  const auto frame = ScanHeader(In);
  Probe.Header = frame;  // also when none was found: it need not be sought again
  if (!frame) return;
  Probe.Size = SwapsSides(frame->orientation) ? TPictureSize{frame->height, frame->width}
                                              : TPictureSize{frame->width, frame->height};
  if (frame->progressive || !frame->single_scan) Probe.BufferBytes = CoefficientBytes(*frame);
}

namespace {

TDecodedPicture DecodeJpeg(TInputFile& In, const std::optional<FrameHeader>* Known,
                           const TDecodeHints& Hints);

}  // namespace

TDecodedPicture ReadJpeg(TInputFile& In, const TDecodeHints& Hints) {
  return DecodeJpeg(In, nullptr, Hints);
}

TDecodedPicture ReadProbedJpeg(TInputFile& In, const TPictureProbe& Probe,
                               const TDecodeHints& Hints) {
  return DecodeJpeg(In, std::any_cast<std::optional<FrameHeader>>(&Probe.Header), Hints);
}

namespace {

// Decodes In; KNOWN, unless null, is what ScanHeader found of it already.
TDecodedPicture DecodeJpeg(TInputFile& In, const std::optional<FrameHeader>* Known,
                           const TDecodeHints& Hints) {
  // A file's scans are counted before any is decoded, so that one of too
  // many is refused at once rather than after seconds.
  if (!In.IsStream() && In.Size()) {
    const std::optional<FrameHeader> frame = Known ? *Known : ScanHeader(In);
    if (frame && (frame->progressive || !frame->single_scan)) {
      const ScanCount count = CountScans(In, *frame, kMaxScans);
      std::uint64_t blocks = 0;
      for (int c = 0; c < frame->components; ++c) blocks += ComponentBlocks(*frame, c);
      if (count.scans > std::uint64_t{kMaxScans})
        throw EReadError(In.Name(), Sentence<Refusal::JpegTooManyScans>(kMaxScans));
      if (count.block_passes > kMaxPasses * blocks)
        throw EReadError(In.Name(), Sentence<Refusal::JpegTooManyPasses>(kMaxPasses));
    }
  }
  auto d = std::make_unique<Decoding>();
  jpeg_decompress_struct& cinfo = d->cinfo;
  const auto run = [&](auto&& body) {
    if (!Guarded(d->error, body)) Raise(In, *d);
  };

  cinfo.err = jpeg_std_error(&d->error.manager);
  d->error.manager.error_exit = OnError;
  d->error.manager.emit_message = OnMessage;
  d->error.manager.output_message = OnOutput;
  d->source.in = &In;
  d->source.buffer.resize(64 * 1024);
  d->source.manager.init_source = InitSource;
  d->source.manager.fill_input_buffer = FillInput;
  d->source.manager.skip_input_data = SkipInput;
  d->source.manager.resync_to_restart = jpeg_resync_to_restart;
  d->source.manager.term_source = TermSource;
  d->progress.progress_monitor = OnProgress;

  d->created = true;
  run([&] {
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    cinfo.src = &d->source.manager;
    cinfo.progress = &d->progress;
    cinfo.client_data = &d->markers;
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, OnApp1);
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 2, OnApp2);
    jpeg_read_header(&cinfo, TRUE);
  });
  d->source.in_header = false;

  const String& name = In.Name();
  // The bytes are judged on what is decoded, once the shrink is known.
  CheckDecodedSides(name, cinfo.image_width, cinfo.image_height);
  bool cmyk = false;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo.out_color_space = JCS_EXT_RGBX;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      throw EReadError(name, Sentence<Refusal::JpegUnknownComponents>(cinfo.num_components));
  }
  // The DC coefficients come first; a file that starts otherwise would be
  // refused only after its whole picture was allocated.
  if (cinfo.progressive_mode && (cinfo.Ss != 0 || cinfo.Ah != 0))
    throw EReadError(name, Sentence<Refusal::JpegFirstScanNotDc>());
  // Huffman codes take at least a bit for every block of a scan, two in a
  // sequential one: a known-length file shorter than its first scan could
  // be is cut short, and its picture is not allocated.
  if (!cinfo.arith_code && In.Size()) {
    std::uint64_t blocks = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
      blocks += Blocks(*cinfo.cur_comp_info[i]);
    if (blocks * (cinfo.progressive_mode ? 1 : 2) / 8 > *In.Size())
      throw EReadError(name, Sentence<Refusal::JpegCutShortForSize>());
  }

  const int orientation = d->markers.orientation;
  const bool swaps = SwapsSides(orientation);
  // The hints are in the turned picture's directions.
  TDecodeHints stored = Hints;
  if (swaps) std::swap(stored.MinWidth, stored.MinHeight);
  const int scale =
      ShrinkDenominator({cinfo.image_width, cinfo.image_height}, stored);
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(scale);
  // libjpeg-turbo's defaults, which browsers use too: the same pixels.
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  run([&] { jpeg_calc_output_dimensions(&cinfo); });
  {
    // What decoding holds: the picture as shrunk, and where the scans come
    // one after another (progressive, or components apart), every block's
    // coefficients at full size, gathered before the first row comes out.
    const std::uint64_t decoded = std::uint64_t{4} * cinfo.output_width * cinfo.output_height;
    std::uint64_t coefficients = 0, blocks = 0;
    const bool gathered = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    for (int i = 0; i < cinfo.num_components; ++i) {
      const jpeg_component_info& c = cinfo.comp_info[i];
      const auto up = [](std::uint64_t n, std::uint64_t m) { return (n + m - 1) / m * m; };
      const std::uint64_t kept = up(c.width_in_blocks, std::uint64_t(c.h_samp_factor)) *
                                 up(c.height_in_blocks, std::uint64_t(c.v_samp_factor));
      blocks += Blocks(c);
      if (gathered) coefficients += kept * 128;
    }
    if (decoded + coefficients > MaxPictureBytes) {
      if (coefficients == 0)
        throw EReadError(name, Sentence<Refusal::MoreThanDecodedBytes>(
                                   cinfo.output_width, cinfo.output_height, MaxPictureBytes >> 20));
      throw EReadError(name, Sentence<Refusal::JpegDecodedWithCoefficients>(
                                 cinfo.output_width, cinfo.output_height,
                                 (coefficients + (1 << 20) - 1) >> 20, MaxPictureBytes >> 20));
    }
    d->error.max_block_passes = kMaxPasses * blocks;
  }

  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  TDecodedPicture picture;
  picture.Colour.Icc = AssembledProfile(d->markers, name);
  d->markers.icc = {};
  // A CMYK picture with a profile keeps its inks for ConvertToSrgb to make
  // colours through it; without one they are made RGB here, as browsers
  // make them. Photoshop inverts the inks it stores and says so with
  // Adobe's marker (libjpeg gives YCCK back inverted alike).
  const bool inks = cmyk && !picture.Colour.Icc.empty();
  if (inks)
    picture.Colour.Inks = cinfo.saw_Adobe_marker ? TInks::AdobeCmyk : TInks::Cmyk;
  picture.Width = swaps ? height : width;
  picture.Height = swaps ? width : height;
  if (scale > 1) {
    // Placement is computed in the source's own pixels, of which each
    // decoded one stands for scale x scale.
    picture.Scale = scale;
    const int full_width = static_cast<int>(cinfo.image_width);
    const int full_height = static_cast<int>(cinfo.image_height);
    picture.Full.Width = swaps ? full_height : full_width;
    picture.Full.Height = swaps ? full_width : full_height;
  }
  picture.Pixels.assign(std::size_t(width) * std::size_t(height), clBlack);
  std::vector<JSAMPLE> row(std::size_t(width) * 4);

  // Only the rows and columns a part needs (a crop's) are decoded, where the
  // picture is shown as stored: libjpeg-turbo skips the rows above it and
  // stops below it, and decodes only the columns around it. Its upsampling
  // of the colours at the edges of what it decodes is not a whole
  // decode's, nor is the smoothing of a progressive picture's blocks whose
  // coefficients are not all there, which takes two blocks of each
  // component on every side (in 4:2:0, 32 pixels of the colours): a margin
  // of three of the largest blocks (24 pixels, 48 in 4:2:0) on every side
  // keeps the used pixels a whole decode's.
  const bool part = Hints.UsedWidth > 0 && Hints.UsedHeight > 0 && orientation == 1 &&
                    cinfo.scale_denom == 1;
  const int margin = 24 * std::max(cinfo.max_h_samp_factor, cinfo.max_v_samp_factor);
  const int top = part ? std::clamp(Hints.UsedTop - margin, 0, height) : 0;
  const int bottom =
      part ? static_cast<int>(std::min<std::int64_t>(
                 std::int64_t{Hints.UsedTop} + Hints.UsedHeight + margin, height))
           : height;
  TColor* pixels = picture.Pixels.data();
  JSAMPLE* samples = row.data();
  run([&] {
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4)
      Fail(reinterpret_cast<j_common_ptr>(&cinfo), SentenceOf(Refusal::JpegUnexpectedOutput).data());
    int left = 0, across = width;
    if (part) {
      if (Hints.UsedLeft >= width || Hints.UsedTop >= height) return;  // nothing of it is used
      const int from = std::max(Hints.UsedLeft - margin, 0);
      const int to = static_cast<int>(std::min<std::int64_t>(
          std::int64_t{Hints.UsedLeft} + Hints.UsedWidth + margin, width));
      JDIMENSION offset = static_cast<JDIMENSION>(from);
      JDIMENSION columns = static_cast<JDIMENSION>(to - from);
      jpeg_crop_scanline(&cinfo, &offset, &columns);
      left = static_cast<int>(offset);
      across = static_cast<int>(columns);
      if (top > 0 && jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(top)) !=
                         static_cast<JDIMENSION>(top))
        Fail(reinterpret_cast<j_common_ptr>(&cinfo), SentenceOf(Refusal::JpegCutShort).data());
    }
    while (static_cast<int>(cinfo.output_scanline) < bottom) {
      const int y = static_cast<int>(cinfo.output_scanline);
      JSAMPROW rows[1] = {samples};
      if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
        Fail(reinterpret_cast<j_common_ptr>(&cinfo), SentenceOf(Refusal::JpegCutShort).data());
      const TRowPlacement place = PlaceRow(orientation, width, height, y);
      TColor* out = pixels + place.First + std::ptrdiff_t{left} * place.Step;
      const JSAMPLE* s = samples;
      for (int x = 0; x < across; ++x, s += 4, out += place.Step) {
        if (inks)
          *out = TColor{s[0]} | TColor{s[1]} << 8 | TColor{s[2]} << 16 | TColor{s[3]} << 24;
        else if (cmyk)
          *out = RGB(InkTimesBlack(s[0], s[3]), InkTimesBlack(s[1], s[3]),
                     InkTimesBlack(s[2], s[3]));
        else
          *out = RGB(s[0], s[1], s[2]);
      }
    }
    // A part leaves the rest of the file unread, as a whole picture cut
    // there would; only a whole decode reads on to its end.
    if (bottom < height)
      jpeg_abort_decompress(&cinfo);
    else
      jpeg_finish_decompress(&cinfo);
  });
  return picture;
}

}  // namespace
