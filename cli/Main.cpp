// panelconv: the window's conversion for scripts and firmware builds.
// This file only dispatches and reports; each command has its own file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "Messages.h"
#include "Options.h"
#include "base/Platform.h"
#include "base/Refusals.h"
#include "base/SafeSave.h"

namespace {

int Run(int argc, char** argv) {
  try {
    const Options o = Parse(argc, argv);
    if (o.help) return std::fputs(HelpText().c_str(), stdout), kSuccess;
    if (o.version) return std::printf("panelconv %s\n", PANELCONV_VERSION), kSuccess;
    if (o.decoder_source) return WriteDecoderSource(*o.decoder_source);
    if (o.decode) {
      try {
        return Decode(o);
      } catch (const std::bad_alloc&) {
        // Its writes name their files themselves; this was the reading.
        const String text = o.operands.empty() ? "" : o.operands[0];
        throw EReadError(text == "-" ? kStdinName : text, Sentence<Refusal::OutOfMemory>());
      }
    }
    if (o.operands.empty()) throw UsageError{Sentence<Refusal::NoSource>()};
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
    std::fprintf(stderr, "panelconv: %s\n", SentenceOf(Refusal::OutOfMemory).data());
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
