// The one writer of panel data, keyed by --format: what a picture's bytes
// become, or an animation's frames, in text, C or binary. Single pictures,
// batches and frames all write through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Options.h"
#include "base/SafeSave.h"
#include "base/SysUtils.h"
#include "panel/PanelData.h"

/// What the options make of one picture: the bytes of TARGET and, with
/// --header, those of the header.
struct TargetOutput {
  std::string data, header;
};

class TOutputWriter {
 public:
  virtual ~TOutputWriter() = default;

  /// One picture's output; EWriteError names TARGET where the form cannot
  /// be made.
  virtual TargetOutput Picture(const PanelBytes& bytes) const = 0;

  /// The files the frames go to, one a frame in text and binary (STEM-NNN
  /// beside TARGET); none in C, where all go into TARGET.
  virtual std::vector<String> FrameFiles(std::size_t count) const = 0;

  /// An animation of COUNT frames into OUTPUTS: Begin, Frame for each in
  /// order, then End. Each frame goes out as soon as it is given, so that
  /// memory holds one frame whatever their number. Running out of memory
  /// names the file being written.
  virtual void BeginFrames(std::size_t count, TSafeSaveBatch& outputs) = 0;
  virtual void Frame(std::size_t index, const PanelBytes& bytes, std::uint32_t delay_ms) = 0;
  virtual void EndFrames() = 0;
};

/// What TARGET receives in FORMAT, as messages call it ("the text").
const char* WhatIsWritten(PanelFormat format);

/// The writer of the options' format for SOURCE's data at TARGET (- being
/// standard output), with HEADER (empty without --header).
std::unique_ptr<TOutputWriter> OutputWriterFor(const Options& o, const String& source,
                                               const String& target, const String& header);
