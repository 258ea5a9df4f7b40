// -o DIR SOURCE...: many sources, converted at once, committed together.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "Commands.h"
#include "Converting.h"
#include "Jobs.h"
#include "MemoryBudget.h"
#include "Messages.h"
#include "OutputNames.h"
#include "base/FileIdentity.h"
#include "base/Platform.h"
#include "base/SafeSave.h"
#include "codecs/Formats.h"
#include "base/Refusals.h"

int ConvertBatch(const Options& o) {
  if (o.preview) throw UsageError{Sentence<Refusal::PreviewInBatch>()};
  if (o.error_map) throw UsageError{Sentence<Refusal::ErrorMapInBatch>()};
  // Each array is named after its own source.
  if (o.name && o.operands.size() > 1)
    throw UsageError{Sentence<Refusal::NameInBatch>()};
  const String dir = *o.output;
  RequireName("-o", dir);
  const String extension(PanelFormatExtension(o.format));
  std::map<String, String> target_of;  // target -> its source
  std::map<String, String> folded_of;  // target without case -> the target
  struct Job {
    String source, target, header;  // header empty without --header
  };
  std::vector<Job> jobs;
  for (const String& source : o.operands) {
    if (source == "-") throw UsageError{Sentence<Refusal::StdinInBatch>()};
    RequireName("SOURCE", source);
    const String target = dir + "/" + StemOf(source) + extension;
    const auto [it, fresh] = target_of.emplace(target, source);
    if (!fresh)
      throw UsageError{Sentence<Refusal::BothWrite>(Shown(it->second), Shown(source), Shown(target))};
    // Logo.png and logo.bmp: one file where names are compared without case.
    const auto [other, unfolded] = folded_of.emplace(CaseFolded(target), target);
    if (!unfolded)
      throw UsageError{Sentence<Refusal::BothWriteCaseOnly>(
          Shown(target_of[other->second]), Shown(source), Shown(other->second), Shown(target))};
    jobs.push_back({source, target, o.header ? HeaderBeside(target) : String()});
  }
  // No two C sources define one identifier or macro: they would not link
  // into one program, or one header would hide another. A frame's array
  // NAME_NNN is taken as any animation's may be, whatever its length.
  if (o.format == PanelFormat::C) {
    const bool frame_arrays = o.frames && o.c_layout == PanelFramesLayout::Arrays;
    std::map<String, String> defined_by;  // identifier -> source
    std::map<String, String> animation_of;  // animated array name -> source
    for (const String& source : o.operands) {
      const String name = o.name ? *o.name : PanelNameFrom(source);
      if (frame_arrays) animation_of.emplace(name, source);
      for (const std::string& id : PanelCIdentifiers(name, o.frames)) {
        const auto [it, fresh] = defined_by.emplace(id, source);
        if (!fresh && it->second != source)
          throw UsageError{Sentence<Refusal::IdentifierClash>(Shown(it->second), Shown(source), id)};
      }
    }
    for (const auto& [id, source] : defined_by) {
      // Compressed frames also define NAME_NNN_BYTES, their sizes.
      String frame = id;
      if (o.compress && frame.ends_with("_BYTES") && PanelCFrameOwner(frame).empty())
        frame.resize(frame.size() - std::string_view("_BYTES").size());
      const auto owner = animation_of.find(String(PanelCFrameOwner(frame)));
      if (owner != animation_of.end() && owner->second != source)
        throw UsageError{
            Sentence<Refusal::IdentifierClash>(Shown(owner->second), Shown(source), id)};
    }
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
      if (!fresh) throw UsageError{Sentence<Refusal::SameFileInBatch>(Describe(n), Describe(it->second))};
    }
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return Report(dir, SysErrorMessage(errno)), kFailed;
  if (!S_ISDIR(st.st_mode)) return Report(dir, SysErrorMessage(ENOTDIR)), kFailed;

  // All texts are written and flushed to disk first, each as its thread
  // finishes it, before any replaces its target: as safe as one save after
  // another.
  // Sources are independent, so several are converted at once, on every
  // CPU the process may use unless -j says fewer; failures are reported
  // afterwards in the order the sources were given.
  TSafeSaveBatch batch;
  std::vector<std::optional<std::pair<String, String>>> failures(jobs.size());
  // --report's lines of each job, told in the order of the sources.
  std::vector<std::vector<String>> reports(jobs.size());
  // Decoded pictures in flight share the memory there is, less each helper
  // thread's stack; a source that still runs out of it is tried again
  // alone, once the others are done. The allocations are few and large:
  // one allocator arena serves every thread, rather than one reserving
  // 64 MiB of address space for each.
  platform::UseOneAllocatorArena();
  constexpr std::uint64_t kPerHelper = std::uint64_t{8} << 20, kSlack = std::uint64_t{16} << 20;
  const std::size_t helpers =
      BatchThreads(o.jobs, UsableCpus(), jobs.size(), TMemoryBudget::Available(kSlack),
                   kPerHelper) -
      1;
  TMemoryBudget budget(TMemoryBudget::Available(helpers * kPerHelper + kSlack));
  std::vector<char> ran_out(jobs.size());
  const auto convert = [&](std::size_t i, bool alone) {
    const Job& job = jobs[i];
    const String& source = job.source;
    bool again = false;  // a stream cannot be read a second time
    try {
      TInputFile in = TInputFile::Open(source);
      again = !alone && !in.IsStream();
      const std::unique_ptr<TOutputWriter> writer =
          OutputWriterFor(o, source, job.target, job.header);
      if (o.frames) {
        const std::unique_ptr<TPictureFrames> frames = OpenFrames(in, o.conversion);
        const std::vector<String> files = writer->FrameFiles(frames->Count());
        // Each frame's file against the sources and the other outputs, and
        // against the job's other frames (links).
        std::map<String, String> frame_of;  // identity -> file
        for (const String& file : files) {
          const String id = FileIdentity(file);
          if (id.empty()) continue;
          const auto it = named.find(id);
          if (it != named.end())
            throw EWriteError(file, Sentence<Refusal::FrameSameFile>(Describe(it->second)));
          if (const auto [other, fresh] = frame_of.emplace(id, file); !fresh)
            throw EWriteError(file, Sentence<Refusal::FrameSameFile>(Shown(other->second)));
        }
        const TMemoryBudget::THold hold =
            alone ? TMemoryBudget::THold() : budget.Hold(frames->MemoryBytes());
        TSafeSaveBatch mine;  // none of the job's files unless all of them
        CheckStaleFrames(o, job.target, frames->Count(), mine);
        WriteFrames(o, source, *frames, *writer, "", mine, &reports[i]);
        batch.Merge(mine);
        return;
      }
      PanelBytes bytes;
      {
        const TPictureProbe probe = ProbePicture(in);
        const TMemoryBudget::THold hold =
            alone ? TMemoryBudget::THold()
                  : budget.Hold(DecodingBytes(probe, DecodeHintsFor(probe.Size, o.conversion)));
        bytes = Convert(ReadSource(in, probe, o.conversion), o, {},
                        Watch{source, -1, "", nullptr, &reports[i]});
      }
      TargetOutput out;
      Writing(job.target, [&] { out = writer->Picture(bytes); });
      // The header first: should the source then fail, the old source is
      // left beside a header that declares what it defines.
      if (o.header) batch.Add(job.header, out.header.data(), out.header.size());
      batch.Add(job.target, out.data.data(), out.data.size());
    } catch (const EFileError& e) {
      failures[i].emplace(e.FileName, e.Reason);
    } catch (const std::bad_alloc&) {
      if (again)
        ran_out[i] = 1;
      else
        failures[i].emplace(source, Sentence<Refusal::OutOfMemory>());
    }
  };
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) convert(i, false);
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No room for another thread: those there are do the work.
  }
  work();
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (ran_out[i]) convert(i, true);

  for (const auto& lines : reports)
    for (const String& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  int failed = 0;
  for (const auto& f : failures)
    if (f) Report(f->first, f->second), ++failed;
  for (const auto& [file, reason] : batch.Commit()) {
    Report(file, reason);
    ++failed;
  }
  return failed ? kFailed : kSuccess;
}
