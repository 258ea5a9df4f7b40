#include "Unit1.h"

#include <filesystem>

#include "Unit1.dfm.h"
#include "base/FileIdentity.h"
#include "base/SysUtils.h"
#include "conversion/Conversion.h"
#include "vcl/FormReader.h"

static const TFormResource Unit1Description("TForm1", Unit1Dfm);

TForm1* Form1;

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
}

void TForm1::Button1Click(TObject*) {
  const String loaded = OpenDialog1->FileName;
  if (!OpenDialog1->Execute()) return;
  try {
    Image1->Picture->Bitmap->LoadFromFile(OpenDialog1->FileName);
  } catch (...) {
    // A file that fails leaves the picture loaded before, so the field and
    // the dialog go on naming that one: it is what Convert will convert.
    OpenDialog1->FileName = loaded;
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
  return (path.parent_path() / path.stem()).string() + ".txt";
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
    throw Exception("Cannot write \"" + Target + "\": it is the same file as the source \"" +
                    source + "\"");
}

void TForm1::Button3Click(TObject*) {
  RefuseToOverwriteTheSource(SaveDialog1->FileName);
  ConvertToFile(Image1->Picture->Bitmap->Canvas, Image2->Canvas,
                SaveDialog1->FileName);
}
