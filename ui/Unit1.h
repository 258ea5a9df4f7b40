// The main window: source picture, preview, and the three commands; and
// the choices of the Options dialog, which prepare a picture as the
// command line does.
#pragma once

#include <optional>
#include <vector>

#include "Choices.h"
#include "codecs/Picture.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TForm1 : public TForm {
 public:  // bound by name to the objects and events of Unit1.dfm
  TImage* Image1 = nullptr;
  TImage* Image2 = nullptr;
  TButton* Button1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton* Button2 = nullptr;
  TEdit* Edit2 = nullptr;
  TButton* Button3 = nullptr;
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void FormCreate(TObject* Sender);

 public:
  explicit TForm1(TComponent* AOwner);
  String ClassName() const override { return "TForm1"; }

  // The Options dialog (Alt+O, or the form's context menu).
  void OptionsClick(TObject* Sender);
  // Files dropped on the window: the first becomes the source, as if
  // chosen in the Source dialog.
  void FormDropFiles(TObject* Sender, const std::vector<String>& FileNames);

  // The choices, and their change as the dialog makes it: Image1 shows the
  // prepared panel area and Image2 its dots at once (back to the picture
  // as loaded when the choices are the designed ones again).
  const TWindowChoices& Choices() const { return choices_; }
  void SetChoices(const TWindowChoices& Choices);

 protected:
  void Publish(TPublisher& P) override;

 private:
  // The name the Target dialog offers: the last target chosen for this
  // source, or the source's own name beside it with the output's ending.
  String SuggestedTarget() const;
  // Raises Exception where writing Target would replace the source file.
  void RefuseToOverwriteTheSource(const String& Target) const;
  // Loads the source OpenDialog1 now names; where that fails, gives the
  // dialog back the name Loaded of the picture kept, and raises.
  void SourceChosen(const String& Loaded);
  // Reads FileName as the source picture, or raises and changes nothing.
  void LoadSource(const String& FileName);
  // Makes Image1 and Image2 show the choices for the source.
  void ShowChoices();
  // The source's pixels back from Image1, where the designed road keeps
  // them, for the choices to prepare.
  void TakeSourceFromImage1();
  // The pass over the prepared source, its dots painted into Image2.
  PanelPass RunPass();
  // Writes the panel data of the prepared source as the choices say.
  void ConvertPrepared(const String& Target);

  TWindowChoices choices_;
  // The source as read: its size, the hints it was read with, and its
  // pixels while the choices prepare it (otherwise Image1 holds them, as
  // designed, and Pixels is empty).
  TDecodedPicture source_;
  std::optional<TPictureSize> source_size_;
  TDecodeHints source_hints_;
  String target_source_;  // the source the target was chosen for
};

extern TForm1* Form1;
