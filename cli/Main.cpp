// panelconv: the window's conversion for scripts and firmware builds.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "MemoryBudget.h"
#include "Options.h"
#include "base/InputFile.h"
#include "base/Platform.h"
#include "base/SysUtils.h"
#include "codecs/Formats.h"
#include "codecs/Picture.h"
#include "codecs/Png.h"
#include "conversion/Conversion.h"
#include "conversion/PanelPass.h"
#include "panel/PanelFormats.h"

namespace {

constexpr int kSuccess = 0, kFailed = 1, kUsage = 2;
constexpr const char* kStdinName = "standard input";

// A name as messages show it: as it is, unless it holds a control
// character, which would break the message's one line; then quoted as GNU
// ls and coreutils quote it for the shell ('a'$'\n''b').
String Shown(const String& name) {
  if (std::none_of(name.begin(), name.end(),
                   [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
    return name;
  String quoted = "'";
  bool escaping = false;  // inside $'...'
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      if (!escaping) quoted += "'$'";
      escaping = true;
      static constexpr char kLetters[] = "abtnvfr";  // \a = 7 ... \r = 13
      if (c >= 7 && c <= 13) {
        quoted += '\\';
        quoted += kLetters[c - 7];
      } else {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        quoted += octal;
      }
      continue;
    }
    if (escaping) quoted += "''";
    escaping = false;
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += static_cast<char>(c);
  }
  return quoted + "'";
}

void Report(const String& file, const String& reason) {
  std::fprintf(stderr, "panelconv: %s: %s\n", Shown(file).c_str(), reason.c_str());
}

TInputFile OpenInput(const String& name) {
  return name == "-" ? TInputFile::FromDescriptor(platform::kStandardInput, kStdinName)
                     : TInputFile::Open(name);
}

void WriteStandardOutput(std::string_view bytes) {
  if (const int error = platform::WriteStandardOutput(bytes.data(), bytes.size()))
    throw EWriteError("standard output", SysErrorMessage(error));
}

// Runs write; running out of memory there is reported as a failure to
// write file, like any other.
template <class Write>
void Writing(const String& file, Write write) {
  try {
    write();
  } catch (const std::bad_alloc&) {
    throw EWriteError(file, "out of memory");
  }
}

void WritePreview(const String& file, const TBitmap& preview) {
  Writing(file, [&] {
    if (file != "-") return WritePng(file, preview.ScanLines(), preview.Width, preview.Height);
    try {
      WritePng("/dev/stdout", preview.ScanLines(), preview.Width, preview.Height);
    } catch (const EFileError& e) {
      throw EWriteError("standard output", e.Reason);
    }
  });
}

// A name given on the command line, in the part it plays there.
struct Named {
  String role;  // as the synopsis says it: SOURCE, TARGET, --preview...
  String name;
  bool output;
};

String Describe(const Named& n) {
  if (n.name == "-") return n.role + " " + (n.output ? "standard output" : "standard input");
  return n.role + " " + Shown(n.name);
}

void RequireName(const String& role, const String& name) {
  if (name.empty()) throw UsageError{"an empty name given as " + role};
}

void CheckPreviewName(const std::optional<String>& preview) {
  if (!preview) return;
  RequireName("--preview", *preview);
  // A stream takes whatever is sent; a file is a PNG by its name.
  if (*preview != "-" && !EndsText(".png", *preview) && !IsStream(*preview))
    throw UsageError{"the preview is written as .png, not " + Shown(*preview)};
}

String IdentityOf(const Named& n) {
  if (n.name == "-") return DescriptorIdentity(n.output ? platform::kStandardOutput : platform::kStandardInput);
  return FileIdentity(n.name);
}

// Refuses, before anything is read or written, an output that would
// overwrite another output or a source.
void CheckDistinct(const std::vector<Named>& names) {
  std::vector<String> identities;
  for (const Named& n : names) identities.push_back(IdentityOf(n));
  for (std::size_t j = 0; j < names.size(); ++j)
    for (std::size_t i = 0; i < j; ++i)
      if ((names[i].output || names[j].output) && !identities[i].empty() &&
          identities[i] == identities[j])
        throw UsageError{Describe(names[j]) + " is the same file as " + Describe(names[i])};
}

// A picture read as the options want it: only the alpha they composite,
// and no more pixels than they use, where the reader can shrink.
TDecodedPicture ReadSource(TInputFile& in, const PanelOptions& options) {
  return ReadPicture(in, DecodeHintsFor(PeekPictureSize(in), options));
}

// The window's pass over the picture placed and with its levels chosen:
// the same dots, and with the default options the same text.
std::unique_ptr<TBitmap> Convert(const TDecodedPicture& picture, const PanelOptions& options,
                                 bool with_preview, PanelText& text) {
  auto preview = with_preview ? std::make_unique<TBitmap>(PreviewWidth, PreviewHeight) : nullptr;
  RunPanelPassText(SourceOf(picture), options, text, preview.get());
  return preview;
}

String BaseNameOf(const String& path) { return path.substr(path.find_last_of('/') + 1); }

String StemOf(const String& path) { return String(FileStem(path)); }

String FolderOf(const String& path) { return path.substr(0, path.find_last_of('/') + 1); }

// Where --header writes: STEM.h in TARGET's folder.
String HeaderBeside(const String& target) { return FolderOf(target) + StemOf(target) + ".h"; }

// Where frame INDEX (from 0) goes with --frames in text or binary:
// STEM-NNN.EXT in TARGET's folder, EXT being TARGET's own extension.
String FrameFileName(const String& target, std::size_t index) {
  const String stem = StemOf(target);
  String number = std::to_string(index);  // below 1,000: at most 3 digits
  number.insert(0, 3 - std::min<std::size_t>(number.size(), 3), '0');
  return FolderOf(target) + stem + "-" + number + BaseNameOf(target).substr(stem.size());
}

// What the options make of one picture's text, unless it is the text
// itself: the bytes of the form asked for, and with --header the header.
struct PanelOutput {
  std::string data, header;
};

// The options of a C source's comment: those that made its bytes, then the
// form's own, each spelt one way only.
String CommentOptions(const Options& o) {
  String options = PanelOptionsSpelling(o.conversion, PanelFormat::C);
  if (o.name) options += " --name " + *o.name;
  if (o.header) options += " --header";
  if (o.frames) options += " --frames";
  return options;
}

// What the C source of SOURCE says besides its bytes.
PanelCInfo CInfoOf(const Options& o, const String& source) {
  PanelCInfo info = PanelCInfoOf(source == "-" ? "" : source, CommentOptions(o));
  if (o.name) info.name = *o.name;
  if (source == "-") info.source = kStdinName;
  info.animated = o.frames;
  return info;
}

PanelOutput FormatOutput(const Options& o, const String& source, const String& target,
                         const PanelText& text) {
  PanelOutput out;
  if (o.format == PanelFormat::Text) return out;  // written as it is
  const PanelBytes bytes = PanelBytesOf(text);
  if (o.format == PanelFormat::Binary) {
    out.data = PanelBinaryOf(bytes);
    return out;
  }
  const PanelCInfo info = CInfoOf(o, source);
  try {
    out.data = PanelCSourceOf(info, {bytes});
    if (o.header) out.header = PanelCHeaderOf(info, 1);
  } catch (const std::invalid_argument& e) {
    // Only a comment past its limit, which no file name reaches.
    throw EWriteError(target == "-" ? "standard output" : target, e.what());
  }
  return out;
}

std::string_view DataOf(const Options& o, const PanelOutput& out, const PanelText& text) {
  return o.format == PanelFormat::Text ? text.View() : std::string_view(out.data);
}

// What TARGET receives, as messages call it.
const char* WhatIsWritten(PanelFormat format) {
  switch (format) {
    case PanelFormat::Text:
      return "the text";
    case PanelFormat::C:
      return "the C source";
    case PanelFormat::Binary:
      return "the binary data";
  }
  return "the panel data";
}

// A header goes beside a file; a stream has no folder to put it in.
void CheckHeaderTarget(const Options& o, const String& target) {
  if (!o.header) return;
  if (target == "-")
    throw UsageError{"--header writes STEM.h beside TARGET, which standard output has not"};
  if (IsStream(target))
    throw UsageError{"--header writes STEM.h beside TARGET, which the stream " + Shown(target) +
                     " has not"};
}

// --frames writes files that it replaces all together or not at all: a
// stream has no folder for a frame's file, and cannot take back a C
// source cut short.
void CheckFramesTarget(const Options& o, const String& target) {
  if (!o.frames || (target != "-" && !IsStream(target))) return;
  const String stream = target == "-" ? "standard output" : "the stream " + Shown(target);
  if (o.format == PanelFormat::C)
    throw UsageError{"--frames writes its C source as a file, which " + stream + " is not"};
  throw UsageError{"--frames writes STEM-NNN" + String(PanelFormatExtension(o.format)) +
                   " beside TARGET, which " + stream + " has not"};
}

// The frames of a picture, read as the options want them.
std::unique_ptr<TPictureFrames> OpenFrames(TInputFile& in, const PanelOptions& options) {
  return OpenPictureFrames(in, DecodeHintsFor(PeekPictureSize(in), options));
}

// The files the frames go to in text or binary, one a frame; none in C.
std::vector<String> FrameFiles(const Options& o, const String& target, std::size_t count) {
  std::vector<String> files;
  if (o.format != PanelFormat::C)
    for (std::size_t i = 0; i < count; ++i) files.push_back(FrameFileName(target, i));
  return files;
}

// Every frame converted on its own into OUTPUTS: in text or binary each to
// its file of FILES; in C all as one source at TARGET, declared in HEADER
// unless that is empty; with PREVIEW (unless empty) the dot previews as an
// animated PNG. Each frame goes out as soon as it is converted, so that
// memory holds one frame whatever their number. Running out of memory
// while writing names the file; while reading, it is left to the caller.
void WriteFrames(const Options& o, TPictureFrames& frames, const String& source,
                 const std::vector<String>& files, const String& target, const String& header,
                 const String& preview, TSafeSaveBatch& outputs) {
  const std::size_t count = frames.Count();
  std::optional<PanelCWriter> c;
  int c_file = -1;
  if (o.format == PanelFormat::C) {
    const PanelCInfo info = CInfoOf(o, source);
    std::string declarations;
    try {
      c.emplace(info, count);
      declarations = PanelCHeaderOf(info, count);
    } catch (const std::invalid_argument& e) {
      // Only a comment past its limit, which no file name reaches.
      throw EWriteError(target, e.what());
    }
    // The header first, as in a batch: it declares what the source defines.
    if (!header.empty())
      Writing(header, [&] { outputs.Add(header, declarations.data(), declarations.size()); });
    Writing(target, [&] {
      c_file = outputs.Begin(target);
      outputs.Write(c_file, c->Head());
    });
  }
  std::optional<TApngWriter> animation;
  std::unique_ptr<TBitmap> dots;
  int preview_file = -1;
  if (!preview.empty())
    Writing(preview, [&] {
      animation.emplace(preview, PreviewWidth, PreviewHeight, count);
      dots = std::make_unique<TBitmap>(PreviewWidth, PreviewHeight);
      preview_file = outputs.Begin(preview);
    });

  PanelText text;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t delay_ms = 0;
    // The dots of every cell are painted anew; the gaps stay black.
    RunPanelPassText(SourceOf(frames.Next(delay_ms)), o.conversion, text, dots.get());
    if (c) {
      Writing(target, [&] { outputs.Write(c_file, c->Frame(PanelBytesOf(text), delay_ms)); });
    } else if (o.format == PanelFormat::Text) {
      Writing(files[i], [&] { outputs.Add(files[i], text.View().data(), text.View().size()); });
    } else {
      const PanelBytes bytes = PanelBytesOf(text);
      Writing(files[i], [&] { outputs.Add(files[i], bytes.data(), bytes.size()); });
    }
    if (dots)
      Writing(preview, [&] {
        outputs.Write(preview_file, animation->Frame(dots->ScanLines(), delay_ms));
      });
  }
  if (c)
    Writing(target, [&] {
      outputs.Write(c_file, c->Tail());
      outputs.Finish(c_file);
    });
  if (animation)
    Writing(preview, [&] {
      outputs.Write(preview_file, animation->Tail());
      outputs.Finish(preview_file);
    });
}

// One SOURCE with --frames, once its names have been checked (NAMES):
// every output is written before any replaces its file.
int ConvertFramesOne(const Options& o, const String& source, const String& target,
                     const String& header, std::vector<Named> names) {
  // The preview's stream, as WritePreview writes it.
  const String preview = !o.preview ? "" : *o.preview == "-" ? "/dev/stdout" : *o.preview;
  TSafeSaveBatch outputs;
  try {
    TInputFile in = OpenInput(source);
    const std::unique_ptr<TPictureFrames> frames = OpenFrames(in, o.conversion);
    const std::vector<String> files = FrameFiles(o, target, frames->Count());
    for (const String& file : files) names.push_back({"frame file", file, true});
    CheckDistinct(names);
    WriteFrames(o, *frames, source, files, target, header, preview, outputs);
  } catch (const EWriteError& e) {
    if (o.preview == "-" && e.FileName == preview) throw EWriteError("standard output", e.Reason);
    throw;
  } catch (const std::bad_alloc&) {
    // The writes name their files themselves; this was the reading.
    throw EReadError(source == "-" ? kStdinName : source, "out of memory");
  }
  const auto failures = outputs.Commit();
  for (const auto& [file, reason] : failures) Report(file, reason);
  return failures.empty() ? kSuccess : kFailed;
}

int ConvertOne(const Options& o) {
  if (o.operands.size() > 2) throw UsageError{"more than one TARGET; use -o DIR for several sources"};
  const String& source = o.operands[0];
  const String target = o.operands.size() == 2 ? o.operands[1] : "-";
  RequireName("SOURCE", source);
  RequireName("TARGET", target);
  if (o.preview) RequireName("--preview", *o.preview);
  if (target == "-" && o.preview == "-")
    throw UsageError{String("--preview - and ") + WhatIsWritten(o.format) +
                     " would both go to standard output"};
  CheckFramesTarget(o, target);
  CheckHeaderTarget(o, target);
  const String header = o.header ? HeaderBeside(target) : String();
  std::vector<Named> names{{"SOURCE", source, false}};
  // With --frames in text or binary, TARGET only names the frames' files.
  if (!o.frames || o.format == PanelFormat::C) names.push_back({"TARGET", target, true});
  if (o.header) names.push_back({"--header", header, true});
  if (o.preview) names.push_back({"--preview", *o.preview, true});
  CheckDistinct(names);
  CheckPreviewName(o.preview);
  if (o.frames) return ConvertFramesOne(o, source, target, header, names);

  PanelText text;
  std::unique_ptr<TBitmap> preview;
  try {
    TInputFile in = OpenInput(source);
    preview = Convert(ReadSource(in, o.conversion), o.conversion, o.preview.has_value(), text);
  } catch (const std::bad_alloc&) {
    throw EReadError(source == "-" ? kStdinName : source, "out of memory");
  }
  PanelOutput out;
  Writing(target == "-" ? "standard output" : target,
          [&] { out = FormatOutput(o, source, target, text); });
  const std::string_view data = DataOf(o, out, text);
  if (target == "-") {
    WriteStandardOutput(data);
  } else if (o.header) {
    // Neither replaces its file before both are written: a source and a
    // header of different runs might not agree.
    TSafeSaveBatch both;
    Writing(target, [&] { both.Add(target, data.data(), data.size()); });
    Writing(header, [&] { both.Add(header, out.header.data(), out.header.size()); });
    const auto failures = both.Commit();
    for (const auto& [file, reason] : failures) Report(file, reason);
    if (!failures.empty()) return kFailed;
  } else if (o.format == PanelFormat::Text) {
    Writing(target, [&] { SavePanelText(target, text); });
  } else {
    Writing(target, [&] { SaveToFileSafely(target, data.data(), data.size()); });
  }
  if (o.preview) WritePreview(*o.preview, *preview);
  return kSuccess;
}

int ConvertBatch(const Options& o) {
  if (o.preview) throw UsageError{"--preview takes a single source, not -o DIR"};
  // Each array is named after its own source.
  if (o.name && o.operands.size() > 1)
    throw UsageError{"--name names the array of a single source; in a batch each is named "
                     "after its source"};
  const String dir = *o.output;
  RequireName("-o", dir);
  const String extension(PanelFormatExtension(o.format));
  std::map<String, String> target_of;  // target -> its source
  struct Job {
    String source, target, header;  // header empty without --header
  };
  std::vector<Job> jobs;
  for (const String& source : o.operands) {
    if (source == "-") throw UsageError{"standard input cannot be one of several sources"};
    RequireName("SOURCE", source);
    const String target = dir + "/" + StemOf(source) + extension;
    const auto [it, fresh] = target_of.emplace(target, source);
    if (!fresh)
      throw UsageError{Shown(it->second) + " and " + Shown(source) + " would both write " +
                       Shown(target)};
    jobs.push_back({source, target, o.header ? HeaderBeside(target) : String()});
  }
  // Every output against every source, and against the other outputs
  // under other names (links).
  std::map<String, Named> named;  // by identity
  for (const String& source : o.operands)
    if (const String id = FileIdentity(source); !id.empty())
      named.emplace(id, Named{"SOURCE", source, false});
  // With --frames in text or binary, a job's target only names its
  // frames' files, which are checked once they are counted.
  const bool frame_files = o.frames && o.format != PanelFormat::C;
  for (const Job& job : jobs) {
    for (const String* output : {&job.target, &job.header}) {
      if (output->empty() || (frame_files && output == &job.target)) continue;
      const Named n{Shown(*output) + ", the " + (output == &job.header ? "header" : "target") +
                        " of",
                    job.source, true};
      const String id = FileIdentity(*output);
      if (id.empty()) continue;
      const auto [it, fresh] = named.emplace(id, n);
      if (!fresh) throw UsageError{Describe(n) + ", is the same file as " + Describe(it->second)};
    }
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return Report(dir, SysErrorMessage(errno)), kFailed;
  if (!S_ISDIR(st.st_mode)) return Report(dir, SysErrorMessage(ENOTDIR)), kFailed;

  // All texts are written first and flushed to disk together before any
  // replaces its target: as safe as one save after another, without a
  // flush to disk for each.
  // Sources are independent, so several are converted at once; failures
  // are reported afterwards in the order the sources were given.
  TSafeSaveBatch batch;
  std::vector<std::optional<std::pair<String, String>>> failures(jobs.size());
  const std::size_t helpers =
      std::min<std::size_t>({std::thread::hardware_concurrency(), 4, jobs.size() / 16 + 1}) - 1;
  // Decoded pictures in flight share the memory there is, less each helper
  // thread's stack; a source that still runs out of it is tried again
  // alone, once the others are done. The allocations are few and large:
  // one allocator arena serves every thread, rather than one reserving
  // 64 MiB of address space for each.
  platform::UseOneAllocatorArena();
  constexpr std::uint64_t kPerHelper = std::uint64_t{8} << 20, kSlack = std::uint64_t{16} << 20;
  TMemoryBudget budget(TMemoryBudget::Available(helpers * kPerHelper + kSlack));
  std::vector<char> ran_out(jobs.size());
  const auto convert = [&](std::size_t i, PanelText& text, bool alone) {
    const Job& job = jobs[i];
    const String& source = job.source;
    bool again = false;  // a stream cannot be read a second time
    try {
      TInputFile in = TInputFile::Open(source);
      again = !alone && !in.IsStream();
      if (o.frames) {
        const std::unique_ptr<TPictureFrames> frames = OpenFrames(in, o.conversion);
        const std::vector<String> files = FrameFiles(o, job.target, frames->Count());
        // Each frame's file against the sources and the other outputs, and
        // against the job's other frames (links).
        std::map<String, String> frame_of;  // identity -> file
        for (const String& file : files) {
          const String id = FileIdentity(file);
          if (id.empty()) continue;
          const auto it = named.find(id);
          if (it != named.end())
            throw EWriteError(file, "is the same file as " + Describe(it->second));
          if (const auto [other, fresh] = frame_of.emplace(id, file); !fresh)
            throw EWriteError(file, "is the same file as " + Shown(other->second));
        }
        const TMemoryBudget::THold hold =
            alone ? TMemoryBudget::THold() : budget.Hold(frames->MemoryBytes());
        TSafeSaveBatch mine;  // none of the job's files unless all of them
        WriteFrames(o, *frames, source, files, job.target, job.header, "", mine);
        batch.Merge(mine);
        return;
      }
      {
        const TMemoryBudget::THold hold =
            alone ? TMemoryBudget::THold() : budget.Hold(DecodingBytes(in));
        Convert(ReadSource(in, o.conversion), o.conversion, false, text);
      }
      PanelOutput out;
      Writing(job.target, [&] { out = FormatOutput(o, source, job.target, text); });
      // The header first: should the source then fail, the old source is
      // left beside a header that declares what it defines.
      if (o.header) batch.Add(job.header, out.header.data(), out.header.size());
      const std::string_view data = DataOf(o, out, text);
      batch.Add(job.target, data.data(), data.size());
    } catch (const EFileError& e) {
      failures[i].emplace(e.FileName, e.Reason);
    } catch (const std::bad_alloc&) {
      if (again)
        ran_out[i] = 1;
      else
        failures[i].emplace(source, "out of memory");
    }
  };
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    PanelText text;
    for (std::size_t i; (i = next++) < jobs.size();) convert(i, text, false);
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No room for another thread: those there are do the work.
  }
  work();
  for (std::thread& t : threads) t.join();
  PanelText text;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (ran_out[i]) convert(i, text, true);

  int failed = 0;
  for (const auto& f : failures)
    if (f) Report(f->first, f->second), ++failed;
  for (const auto& [file, reason] : batch.Commit()) {
    Report(file, reason);
    ++failed;
  }
  return failed ? kFailed : kSuccess;
}

// Panel data as long as a writer makes it, and one byte more to tell a
// longer file, without reading on through an endless stream: binary data
// is 9,849 bytes, a text (starting "0x") 49,379, and only a C source
// (starting "/*", or '#' to be told why it is refused) may hold up to
// 1,000 frames.
std::string ReadPanelData(TInputFile& in) {
  std::string bytes(PanelBytesSize + 1, '\0');
  bytes.resize(in.Read(bytes.data(), bytes.size()));
  if (bytes.size() <= PanelBytesSize) return bytes;
  const bool text = bytes.starts_with("0x");
  if (!text && !bytes.starts_with("/*") && !bytes.starts_with("#"))
    throw EReadError(in.Name(), "byte offset " + std::to_string(PanelBytesSize) +
                                    ": not panel data: a text starts with \"0x\", a C source "
                                    "with \"/*\", and binary data is exactly " +
                                    std::to_string(PanelBytesSize) +
                                    " bytes, where this is longer");
  const std::size_t most = (text ? PanelTextSize : PanelDataMaxFileSize) + 1;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  while (bytes.size() < most) {
    const std::size_t had = bytes.size();
    bytes.resize(std::min(had + kChunk, most));
    const std::size_t got = in.Read(bytes.data() + had, bytes.size() - had);
    bytes.resize(had + got);
    if (got == 0) break;
  }
  return bytes;
}

int Decode(const Options& o) {
  // It reads what they made; it takes none of them itself.
  if (!o.conversion_given.empty())
    throw UsageError{o.conversion_given.front() + " does not apply to --decode"};
  if (o.format_given)
    throw UsageError{"--format does not apply to --decode, which tells the format by content"};
  if (o.name) throw UsageError{"--name does not apply to --decode"};
  if (o.header) throw UsageError{"--header does not apply to --decode"};
  if (o.frames) throw UsageError{"--frames does not apply to --decode"};
  if (o.operands.size() != 1) throw UsageError{"--decode takes one TEXT"};
  if (!o.output && !o.preview) throw UsageError{"--decode needs -o PICTURE or --preview PREVIEW.png"};
  RequireName("TEXT", o.operands[0]);
  if (o.output) RequireName("-o", *o.output);
  if (o.preview) RequireName("--preview", *o.preview);
  std::vector<Named> names{{"TEXT", o.operands[0], false}};
  if (o.output) names.push_back({"-o", *o.output, true});
  if (o.preview) names.push_back({"--preview", *o.preview, true});
  CheckDistinct(names);
  const PictureFormat* format =
      o.output ? WritableFormatOf(*o.output) : nullptr;
  if (o.output && !format)
    throw UsageError{"the decoded picture is written as " +
                     WritableExtensions() + ", not " + Shown(*o.output)};
  CheckPreviewName(o.preview);

  std::vector<TColor> colours;
  {
    TInputFile in = OpenInput(o.operands[0]);
    DecodedPanel panel;
    try {
      panel = DecodePanelData(ReadPanelData(in));
    } catch (const PanelDataError& e) {
      throw EReadError(in.Name(), e.what());
    }
    // Of an animation its first frame, as a picture's first frame is taken
    // when no frames are asked for.
    colours = PanelColoursOf(panel.frames.front());
  }
  const TDecodedPicture picture{PanelWidth, PanelHeight, colours, false, {}};
  if (o.output)
    Writing(*o.output, [&] {
      format->write(*o.output, colours.data(), PanelWidth, PanelHeight);
    });
  if (o.preview) {
    PanelText text;
    std::unique_ptr<TBitmap> preview;
    Writing(*o.preview, [&] { preview = Convert(picture, {}, true, text); });
    WritePreview(*o.preview, *preview);
  }
  return kSuccess;
}

int Run(int argc, char** argv) {
  try {
    const Options o = Parse(argc, argv);
    if (o.help) return std::fputs(HelpText().c_str(), stdout), kSuccess;
    if (o.version) return std::printf("panelconv %s\n", PANELCONV_VERSION), kSuccess;
    if (o.decode) {
      try {
        return Decode(o);
      } catch (const std::bad_alloc&) {
        // Its writes name their files themselves; this was the reading.
        const String text = o.operands.empty() ? "" : o.operands[0];
        throw EReadError(text == "-" ? kStdinName : text, "out of memory");
      }
    }
    if (o.operands.empty()) throw UsageError{"no SOURCE given"};
    if (o.output) return ConvertBatch(o);
    return ConvertOne(o);
  } catch (const UsageError& e) {
    // A value typed on the command line is shown as it was, but for a
    // control character, which shows as '?' as ls -q shows it: the message
    // stays one line. (Names are quoted whole by Shown already.)
    String message = e.message;
    std::replace_if(
        message.begin(), message.end(),
        [](unsigned char c) { return c < 0x20 || c == 0x7F; }, '?');
    std::fprintf(stderr, "panelconv: %s (see panelconv --help)\n", message.c_str());
    return kUsage;
  } catch (const EFileError& e) {
    Report(e.FileName, e.Reason);
    return kFailed;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "panelconv: out of memory\n");
    return kFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Binary standard streams on Windows; a file size limit reported as a
  // failed write on Linux.
  platform::PrepareProcess();
  // An interrupted run leaves no new files behind.
  RemoveTemporaryFilesOnSignals();
  const int code = Run(argc, argv);
  // Output that could not be flushed is a failure too (a full disk, a
  // closed standard output).
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "panelconv: standard output: %s\n", std::strerror(errno));
    return code == kSuccess ? kFailed : code;
  }
  return code;
}
