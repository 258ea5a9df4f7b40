#include "Unit1.h"

#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWidget>
#include <filesystem>

#include "OptionsDialog.h"
#include "Unit1.dfm.h"
#include "base/FileIdentity.h"
#include "base/InputFile.h"
#include "base/Refusals.h"
#include "base/SafeSave.h"
#include "base/SysUtils.h"
#include "codecs/Formats.h"
#include "conversion/Conversion.h"
#include "vcl/FormReader.h"

static const TFormResource Unit1Description("TForm1", Unit1Dfm);

TForm1* Form1;

namespace {

bool SameHints(const TDecodeHints& a, const TDecodeHints& b) {
  return a.KeepAlpha == b.KeepAlpha && a.MinWidth == b.MinWidth && a.MinHeight == b.MinHeight;
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {}

void TForm1::Publish(TPublisher& P) {
  PUBLISH_FIELD(P, Image1);
  PUBLISH_FIELD(P, Image2);
  PUBLISH_FIELD(P, Button1);
  PUBLISH_FIELD(P, OpenDialog1);
  PUBLISH_FIELD(P, SaveDialog1);
  PUBLISH_FIELD(P, Edit1);
  PUBLISH_FIELD(P, Button2);
  PUBLISH_FIELD(P, Edit2);
  PUBLISH_FIELD(P, Button3);
  PUBLISH_METHOD(P, Button1Click);
  PUBLISH_METHOD(P, Button2Click);
  PUBLISH_METHOD(P, Button3Click);
  PUBLISH_METHOD(P, FormCreate);
}

void TForm1::FormCreate(TObject*) {
  // The sizes are read again on every step: asking an empty image for its
  // canvas gives it a bitmap of its own size, which is the start picture.
  for (int y = 0; y < Image1->Height; ++y)
    for (int x = 0; x < Image1->Width; ++x) Image1->Canvas->Pixels[x][y] = clBlack;
  for (int y = 0; y < Image2->Height; ++y)
    for (int x = 0; x < Image2->Width; ++x) Image2->Canvas->Pixels[x][y] = clBlack;
  // The preview is a dot matrix: on a screen scaled by a fraction its cells
  // keep one size, as the panel's dots have.
  Image2->SetCells(PreviewCellWidth, PreviewCellHeight);

  // The Options dialog without a menu bar, which would make the designed
  // window taller: a shortcut, and the form's context menu.
  QWidget* window = Widget();
  auto* shortcut = new QShortcut(QKeySequence("Alt+O"), window);
  QObject::connect(shortcut, &QShortcut::activated, window, [this] { OptionsClick(this); });
  window->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(window, &QWidget::customContextMenuRequested, window, [this](const QPoint& at) {
    QMenu menu(Widget());
    QAction* options = menu.addAction("&Options...");
    options->setShortcut(QKeySequence("Alt+O"));
    options->setObjectName("options");
    QAction* defaults = menu.addAction("&Defaults");
    defaults->setObjectName("defaults");
    defaults->setEnabled(!choices_.Designed());
    QAction* chosen = menu.exec(Widget()->mapToGlobal(at));
    try {
      if (chosen == options) OptionsClick(this);
      if (chosen == defaults) SetChoices(TWindowChoices{});
    } catch (...) {
      Application->HandleException(this);
    }
  });
  OnDropFiles = [this](TObject* Sender, const std::vector<String>& FileNames) {
    FormDropFiles(Sender, FileNames);
  };
}

void TForm1::LoadSource(const String& FileName) {
  // What the window opens: a FIFO would wait for a writer and a device may
  // never end, holding the window meanwhile. Neither is a picture file.
  TInputFile in = TInputFile::Open(FileName, false);
  if (in.IsStream()) throw EReadError(FileName, Sentence<Refusal::BmpNotAFile>(in.Kind()));
  // Read as the command line reads it for the same choices; with the
  // designed ones that is the whole picture as it is, without alpha.
  const std::optional<TPictureSize> size = PeekPictureSize(in);
  const TDecodeHints hints = DecodeHintsFor(size, choices_.Panel);
  TDecodedPicture picture = ReadPicture(in, hints);
  // Read whole: only now does anything change.
  source_ = std::move(picture);
  source_size_ = size;
  source_hints_ = hints;
  if (choices_.Designed()) {
    Image1->Picture->Bitmap->Assign(source_.Width, source_.Height, std::move(source_.Pixels));
    source_.Pixels.clear();
  } else {
    ShowChoices();
  }
}

void TForm1::TakeSourceFromImage1() {
  if (!source_.Pixels.empty()) return;
  TBitmap* bitmap = Image1->Picture->Bitmap;
  source_.Width = bitmap->Width;
  source_.Height = bitmap->Height;
  source_.HasAlpha = false;
  const TColor* pixels = bitmap->ScanLines();
  source_.Pixels.assign(pixels, pixels + std::size_t(source_.Width) * source_.Height);
}

void TForm1::ShowChoices() {
  const String file = OpenDialog1->FileName;
  if (!file.empty()) {
    // A choice that reads the picture otherwise (its alpha kept for a
    // background, a JPEG decoded shrunk for a scaling) reads it again, so
    // that the bytes are the command line's.
    const TDecodeHints hints = DecodeHintsFor(source_size_, choices_.Panel);
    if (!SameHints(hints, source_hints_)) {
      TInputFile in = TInputFile::Open(file, false);
      if (in.IsStream()) throw EReadError(file, Sentence<Refusal::BmpNotAFile>(in.Kind()));
      source_ = ReadPicture(in, hints);
      source_hints_ = hints;
      if (choices_.Designed()) {
        Image1->Picture->Bitmap->Assign(source_.Width, source_.Height, std::move(source_.Pixels));
        source_.Pixels.clear();
        return;
      }
    }
  }
  if (choices_.Designed()) {
    // Back to the designed road: Image1 holds the picture as loaded.
    if (!source_.Pixels.empty()) {
      Image1->Picture->Bitmap->Assign(source_.Width, source_.Height, std::move(source_.Pixels));
      source_.Pixels.clear();
    }
    return;
  }
  const PanelPass pass = RunPass();
  // Image1 shows the area as prepared; where the picture does not reach
  // it, what the designed window reads there.
  std::vector<TColor> area(pass.prepared.size());
  for (std::size_t i = 0; i < area.size(); ++i)
    area[i] = i < pass.covered.size() && !pass.covered[i] ? clInvalid
                                                          : (pass.prepared[i] & 0x00FFFFFF);
  Image1->Picture->Bitmap->Assign(PanelWidth, PanelHeight, std::move(area));
}

PanelPass TForm1::RunPass() {
  TakeSourceFromImage1();
  // The dots are painted over the preview as it is: the gaps stay black.
  TBitmap* preview = Image2->Picture->Bitmap;
  preview->SetSize(PreviewWidth, PreviewHeight);
  std::vector<std::uint32_t> dots(preview->ScanLines(),
                                  preview->ScanLines() + std::size_t{PreviewWidth} * PreviewHeight);
  PanelPass pass = RunPanelPass(source_, choices_.Panel, dots);
  preview->Assign(PreviewWidth, PreviewHeight, std::move(dots));
  return pass;
}

void TForm1::SetChoices(const TWindowChoices& Choices) {
  choices_ = Choices;
  ShowChoices();
}

void TForm1::OptionsClick(TObject*) {
  ShowOptionsDialog(
      Widget(), choices_,
      [this] {
        try {
          ShowChoices();
        } catch (...) {
          Application->HandleException(this);
        }
      },
      [this] { return choices_.CommandLine(OpenDialog1->FileName, SaveDialog1->FileName); },
      QRect(Image2->Widget()->mapToGlobal(QPoint(0, 0)), Image2->Widget()->size()));
}

void TForm1::Button1Click(TObject*) {
  const String loaded = OpenDialog1->FileName;
  if (!OpenDialog1->Execute()) return;
  SourceChosen(loaded);
}

void TForm1::FormDropFiles(TObject*, const std::vector<String>& FileNames) {
  if (FileNames.empty()) return;
  const String loaded = OpenDialog1->FileName;
  OpenDialog1->FileName = FileNames.front();
  SourceChosen(loaded);
}

void TForm1::SourceChosen(const String& Loaded) {
  try {
    LoadSource(OpenDialog1->FileName);
  } catch (...) {
    // A file that fails leaves the picture loaded before, so the field and
    // the dialog go on naming that one: it is what Convert will convert.
    OpenDialog1->FileName = Loaded;
    throw;
  }
  Edit1->Text = OpenDialog1->FileName;
}

String TForm1::SuggestedTarget() const {
  const String source = OpenDialog1->FileName;
  const String chosen = SaveDialog1->FileName;
  // A target chosen for this very source is offered again; for a new
  // source, its own name with the output's ending, beside it.
  if (source.empty() || (!chosen.empty() && target_source_ == source)) return chosen;
  const std::filesystem::path path(source);
  return (path.parent_path() / path.stem()).string() +
         String(PanelFormatExtension(choices_.Format));
}

void TForm1::Button2Click(TObject*) {
  const String chosen = SaveDialog1->FileName;
  SaveDialog1->FileName = SuggestedTarget();
  if (!SaveDialog1->Execute()) {
    SaveDialog1->FileName = chosen;
    return;
  }
  target_source_ = OpenDialog1->FileName;
  Edit2->Text = SaveDialog1->FileName;
}

void TForm1::RefuseToOverwriteTheSource(const String& Target) const {
  // The text written over the picture's own file would destroy it, and
  // the window asks nothing before it replaces a file.
  const String source = OpenDialog1->FileName;
  if (Target.empty() || source.empty()) return;
  const String identity = FileIdentity(Target);
  if (!identity.empty() && identity == FileIdentity(source))
    throw EWriteError(Target, Sentence<Refusal::SameAsTheSource>(source));
}

void TForm1::ConvertPrepared(const String& Target) {
  const PanelPass pass = RunPass();
  if (Target.empty()) return;  // without a target the command only previews
  // Every form but C is its bytes alone, as the table writes them.
  if (const auto file_of = PanelFormatRowOf(choices_.Format).file_of) {
    const std::string data = file_of(pass.bytes);
    return SaveToFileSafely(Target, data.data(), data.size());
  }
  const PanelCInfo info = choices_.CInfo(OpenDialog1->FileName);
  const std::string data = PanelCSourceOf(info, {pass.bytes});
  // The header first, as the command line writes it: it declares what the
  // source defines.
  if (const String header = choices_.HeaderFor(Target); !header.empty()) {
    const std::string declarations = PanelCHeaderOf(info, 1);
    SaveToFileSafely(header, declarations.data(), declarations.size());
  }
  SaveToFileSafely(Target, data.data(), data.size());
}

void TForm1::Button3Click(TObject*) {
  const String target = SaveDialog1->FileName;
  RefuseToOverwriteTheSource(target);
  const String header = choices_.HeaderFor(target);
  if (!header.empty()) {
    RefuseToOverwriteTheSource(header);
    if (FileIdentity(header) == FileIdentity(target))
      throw EWriteError(header, Sentence<Refusal::HeaderIsTheTarget>());
  }
  if (choices_.Designed())
    return ConvertToFile(Image1->Picture->Bitmap->Canvas, Image2->Canvas, target);
  ConvertPrepared(target);
}
