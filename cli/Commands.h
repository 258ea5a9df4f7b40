// The command line's commands: one source, one with --frames, a batch
// into -o DIR, and --decode. Each returns the exit status, or raises
// UsageError or EFileError for Main to report.
#pragma once

#include <vector>

#include "Names.h"
#include "Options.h"
#include "OutputWriter.h"
#include "base/SafeSave.h"
#include "base/SysUtils.h"
#include "codecs/Picture.h"

/// SOURCE [TARGET].
int ConvertOne(const Options& o);

/// One SOURCE with --frames, once its names have been checked (NAMES):
/// every output is written before any replaces its file.
int ConvertFramesOne(const Options& o, const String& source, const String& target,
                     const String& header, std::vector<Named> names);

/// Every frame converted on its own and given to WRITER, which writes into
/// OUTPUTS; with PREVIEW (unless empty) the dot previews as an animated
/// PNG. Each frame goes out as soon as it is converted, so that memory
/// holds one frame whatever their number. Running out of memory while
/// writing names the file; while reading, it is left to the caller.
/// SOURCE names the frames in --report's lines, which go to REPORT_LINES
/// (standard error where null).
void WriteFrames(const Options& o, const String& source, TPictureFrames& frames,
                 TOutputWriter& writer, const String& preview, TSafeSaveBatch& outputs,
                 std::vector<String>* report_lines);

/// With --frames in text or binary: the frame files an earlier animation
/// left beside TARGET past the COUNT written now, which anything that takes
/// every STEM-NNN file would take too, refused before anything is written,
/// naming them; with --remove-stale-frames removed once the new frames are
/// in place, on OUTPUTS' commit.
void CheckStaleFrames(const Options& o, const String& target, std::size_t count,
                      TSafeSaveBatch& outputs);

/// -o DIR SOURCE...
int ConvertBatch(const Options& o);

/// --decode TEXT.
int Decode(const Options& o);
/// --decoder-source DIR: the shipped decoder's two files into DIR.
int WriteDecoderSource(const String& dir);
