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
};

extern TForm1* Form1;
