// The main window: source picture, preview, and the three commands.
#pragma once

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

 protected:
  void Publish(TPublisher& P) override;

 private:
  // The name the Target dialog offers: the last target chosen for this
  // source, or the source's own name beside it as a text.
  String SuggestedTarget() const;
  // Raises Exception where writing Target would replace the source file.
  void RefuseToOverwriteTheSource(const String& Target) const;

  String target_source_;  // the source the target was chosen for
};

extern TForm1* Form1;
