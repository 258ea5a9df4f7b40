// Windows and the application object.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Controls.h"
#include "base/SysUtils.h"

struct TFontDesc {
  String Name;
  int Height = 0;  // pixels; negative: the letters without their leading
  TColor Color = clWindowText;
  std::vector<String> Style;
};

// A window built from the description registered for its class. Its Left
// and Top place the window on the screen and its Width and Height are those
// of the whole window, frame included; controls are placed in what remains
// inside it. They apply when the window is first shown, moved and shrunk
// only as far as the screen needs, never below the size its controls need;
// from then on the window manager places the window and they follow it.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  String ClassName() const override { return "TForm"; }

  String GetCaption() const { return caption_; }
  void SetCaption(String value);
  TColor GetColor() const { return color_; }
  void SetColor(TColor value);
  int GetClientWidth() const;
  int GetClientHeight() const;

  TProperty<TForm, String, &TForm::GetCaption, &TForm::SetCaption> Caption{
      this};
  TProperty<TForm, TColor, &TForm::GetColor, &TForm::SetColor> Color{this};
  TProperty<TForm, int, &TForm::GetClientWidth> ClientWidth{this};
  TProperty<TForm, int, &TForm::GetClientHeight> ClientHeight{this};

  TNotifyEvent OnCreate;

  // Files dropped onto the window, as their local paths in the order the
  // desktop gives them. While it is unset the window takes no drops; a drop
  // of anything but local files is never taken.
  std::function<void(TObject* Sender, const std::vector<String>& FileNames)> OnDropFiles;

  void Show();

  bool ReadProperty(const String& PropName, const TFormValue& Value,
                    TReader& Reader) override;
  void Loaded() override;

 protected:
  void UpdateBounds() override;

 private:
  friend class TApplication;
  class Window;
  void ApplyFont();
  void DropFiles(const std::vector<String>& FileNames);
  // The window was shown, moved, resized or activated.
  void WindowChanged(bool Activated);
  // Fits the bounds to the screen the window is on.
  void PlaceOnScreen();

  Window* window_;
  String caption_;
  TColor color_ = clBtnFace;
  TFontDesc font_;
  int frame_w_ = 0, frame_h_ = 0;  // frame size last allowed for
  bool placed_ = false;            // the described bounds have been fitted
};

// Names a class for CreateForm: Application->CreateForm(ClassOf<TForm1>(), &Form1).
template <class T>
struct TClassRef {};
template <class T>
constexpr TClassRef<T> ClassOf() {
  return {};
}

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;
  String ClassName() const override { return "TApplication"; }

  // Connects to the desktop. Where no display can be opened it says so in
  // one line on standard error and ends the program with exit code 1.
  void Initialize();

  // Creates a form of class T from its description, stores it in
  // *Reference, runs its OnCreate and, for the first form, makes it the
  // main window. A faulty description raises Exception.
  template <class T>
  void CreateForm(TClassRef<T>, T** Reference) {
    auto form = std::make_unique<T>(this);
    InitForm(form.get());
    *Reference = form.release();
    FormCreated(*Reference);
  }

  // Shows the main window and handles events until it is closed.
  void Run();

  // The error box: a modal message with the exception's message.
  void ShowException(Exception* E);
  // Shows the exception being handled; call it only inside a catch block.
  void HandleException(TObject* Sender);

  TForm* GetMainForm() const { return main_form_; }
  TProperty<TApplication, TForm*, &TApplication::GetMainForm> MainForm{this};
  String Title;

 private:
  friend class TForm;
  void InitForm(TForm* Form);
  void FormCreated(TForm* Form);

  struct Qt;
  std::unique_ptr<Qt> qt_;
  TForm* main_form_ = nullptr;
};

extern TApplication* Application;

// An image of the program's icon (PNG bytes, any size), shown by its windows
// and the desktop; a static object in the program's own sources, as a
// resource would be. Several sizes may be registered.
struct TIconResource {
  explicit TIconResource(std::string_view Png);
};
