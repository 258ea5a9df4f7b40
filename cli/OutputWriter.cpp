#include "OutputWriter.h"

#include <optional>
#include <stdexcept>

#include "Messages.h"
#include "OutputNames.h"
#include "base/SafeSave.h"
#include "panel/PanelCompress.h"
#include "panel/PanelFormats.h"

namespace {

// Where one source's output goes, as the writers need it.
struct Place {
  const Options& o;
  String source, target, header;
  // TARGET as messages name it.
  String TargetShown() const { return target == "-" ? "standard output" : target; }
};

// What the C source of SOURCE says besides its bytes: the comment gives the
// options that made its bytes, then the form's own.
PanelCInfo CInfoOf(const Options& o, const String& source) {
  PanelCInfo info = PanelCInfoOf(source == "-" ? "" : source, o.conversion, OutputOptionsOf(o));
  if (source == "-") info.source = kStdinName;
  return info;
}

// A form whose file is the picture's bytes alone (text, binary): the whole
// file at once, and a file a frame.
class TFileAFrame final : public TOutputWriter {
 public:
  TFileAFrame(Place place, std::string (*file_of)(const PanelBytes&))
      : place_(std::move(place)), file_of_(file_of) {}

  // With --frames-layout one, TARGET and STEM.delays beside it.
  std::vector<String> FrameFiles(std::size_t count) const override {
    if (place_.o.frames_one) return {place_.target, DelaysBeside(place_.target)};
    std::vector<String> files;
    for (std::size_t i = 0; i < count; ++i) files.push_back(FrameFileName(place_.target, i));
    return files;
  }
  void BeginFrames(std::size_t count, TSafeSaveBatch& outputs) override {
    files_ = FrameFiles(count);
    outputs_ = &outputs;
    if (place_.o.frames_one) Writing(place_.target, [&] { one_.emplace(place_.target); });
  }
  void Frame(std::size_t index, const PanelBytes& bytes, std::uint32_t delay_ms) override {
    const String& file = place_.o.frames_one ? place_.target : files_.at(index);
    Writing(file, [&] {
      const std::string data = file_of_(bytes);
      if (place_.o.frames_one)
        one_->Write(data);
      else
        outputs_->Add(file, data.data(), data.size());
    });
    delays_ += std::to_string(delay_ms) + "\n";
  }
  void EndFrames() override {
    if (!place_.o.frames_one) return;
    Writing(place_.target, [&] {
      outputs_->Add(std::move(*one_));
      one_.reset();
    });
    const String& file = files_.at(1);
    Writing(file, [&] { outputs_->Add(file, delays_.data(), delays_.size()); });
  }

  TargetOutput Picture(const PanelBytes& bytes) const override { return {file_of_(bytes), {}}; }

 private:
  Place place_;
  std::string (*file_of_)(const PanelBytes&);
  std::vector<String> files_;
  TSafeSaveBatch* outputs_ = nullptr;
  std::optional<TNewFile> one_;  // TARGET, frame by frame, with --frames-layout one
  std::string delays_;  // the frames' delays, a line each
};

// C: one source for every frame, declared in the header with --header.
class TCWriter final : public TOutputWriter {
 public:
  explicit TCWriter(Place place) : place_(std::move(place)) {}

  TargetOutput Picture(const PanelBytes& bytes) const override {
    TargetOutput out;
    PanelCInfo info = CInfoOf(place_.o, place_.source);
    if (info.compressed) info.compressed_sizes = {PanelRleOf(bytes).size()};
    try {
      out.data = PanelCSourceOf(info, {bytes});
      if (place_.o.header) out.header = PanelCHeaderOf(info, 1);
    } catch (const std::invalid_argument& e) {
      // Only a comment past its limit, which no file name reaches.
      throw EWriteError(place_.TargetShown(), e.what());
    }
    return out;
  }

  std::vector<String> FrameFiles(std::size_t) const override { return {}; }

  void BeginFrames(std::size_t count, TSafeSaveBatch& outputs) override {
    outputs_ = &outputs;
    count_ = count;
    // Compressed frames' sizes are in the macros before the first frame:
    // the frames are kept, compressed, until the last is in.
    if (place_.o.compress) {
      // What the writer refuses is refused before the frames are made.
      PanelCInfo probe = CInfoOf(place_.o, place_.source);
      probe.compressed_sizes.assign(count, 1);
      try {
        PanelCWriter{probe, count};
      } catch (const std::invalid_argument& e) {
        throw EWriteError(place_.target, e.what());
      }
      return;
    }
    Begin(CInfoOf(place_.o, place_.source));
  }
  void Frame(std::size_t, const PanelBytes& bytes, std::uint32_t delay_ms) override {
    if (place_.o.compress) {
      packed_.push_back(PanelRleOf(bytes));
      delays_.push_back(delay_ms);
      return;
    }
    Writing(place_.target, [&] { file_->Write(c_->Frame(bytes, delay_ms)); });
  }
  void EndFrames() override {
    if (place_.o.compress) {
      PanelCInfo info = CInfoOf(place_.o, place_.source);
      for (const auto& data : packed_) info.compressed_sizes.push_back(data.size());
      Begin(info);
      for (std::size_t i = 0; i < packed_.size(); ++i)
        Writing(place_.target, [&] { file_->Write(c_->PackedFrame(packed_[i], delays_[i])); });
      packed_.clear();
    }
    Writing(place_.target, [&] {
      file_->Write(c_->Tail());
      outputs_->Add(std::move(*file_));
      file_.reset();
    });
  }

 private:
  // The header and the source's head, once the sizes are known.
  void Begin(const PanelCInfo& info) {
    TSafeSaveBatch& outputs = *outputs_;
    const std::size_t count = count_;
    std::string declarations;
    try {
      c_.emplace(info, count);
      declarations = PanelCHeaderOf(info, count);
    } catch (const std::invalid_argument& e) {
      // Only a comment past its limit, which no file name reaches.
      throw EWriteError(place_.target, e.what());
    }
    // The header first, as in a batch: it declares what the source defines.
    if (!place_.header.empty())
      Writing(place_.header,
              [&] { outputs.Add(place_.header, declarations.data(), declarations.size()); });
    Writing(place_.target, [&] {
      file_.emplace(place_.target);
      file_->Write(c_->Head());
    });
  }

  Place place_;
  std::size_t count_ = 0;
  std::vector<std::vector<std::uint8_t>> packed_;  // compressed frames, until the last
  std::vector<std::uint32_t> delays_;
  std::optional<PanelCWriter> c_;
  TSafeSaveBatch* outputs_ = nullptr;
  std::optional<TNewFile> file_;  // the source, written frame by frame
};

}  // namespace

const char* WhatIsWritten(PanelFormat format) { return PanelFormatRowOf(format).what.data(); }

std::unique_ptr<TOutputWriter> OutputWriterFor(const Options& o, const String& source,
                                               const String& target, const String& header) {
  Place place{o, source, target, header};
  // Every form but C is its bytes alone, as the table writes them; C also
  // names its array, and streams an animation's frames into one file.
  if (o.compress && o.format == PanelFormat::Binary)
    return std::make_unique<TFileAFrame>(std::move(place), [](const PanelBytes& bytes) {
      const std::vector<std::uint8_t> data = PanelRleOf(bytes);
      return std::string(data.begin(), data.end());
    });
  if (const auto file_of = PanelFormatRowOf(o.format).file_of)
    return std::make_unique<TFileAFrame>(std::move(place), file_of);
  return std::make_unique<TCWriter>(std::move(place));
}
