// The file dialogs.
#pragma once

#include "Classes.h"

class TCommonDialog : public TComponent {
 public:
  using TComponent::TComponent;
  String ClassName() const override { return "TCommonDialog"; }
};

// Asks for an existing file to open.
class TOpenDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  String ClassName() const override { return "TOpenDialog"; }

  String GetFileName() const { return file_name_; }
  void SetFileName(String value) { file_name_ = std::move(value); }
  String GetFilter() const { return filter_; }
  void SetFilter(String value) { filter_ = std::move(value); }

  TProperty<TOpenDialog, String, &TOpenDialog::GetFileName,
            &TOpenDialog::SetFileName>
      FileName{this};
  // Pairs of description and pattern, all separated by "|":
  // "Bitmap File (*.bmp)|*.bmp". Patterns of one entry are joined by ";".
  TProperty<TOpenDialog, String, &TOpenDialog::GetFilter,
            &TOpenDialog::SetFilter>
      Filter{this};

  // Shows the dialog. True when the user accepted a name, which FileName
  // then holds; on cancel nothing changes.
  virtual bool Execute();

  bool ReadProperty(const String& PropName, const TFormValue& Value,
                    TReader& Reader) override;

 protected:
  bool Run(bool saving);

 private:
  String file_name_, filter_;
};

// Asks for the name of a file to write. It asks nothing more when an
// existing file is chosen and adds no extension to the name.
class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  String ClassName() const override { return "TSaveDialog"; }
  bool Execute() override;
};
