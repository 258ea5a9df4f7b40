#include "Forms.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FormReader.h"
#include "StdCtrls.h"

namespace {

TApplication the_application(nullptr);

// The classes every description may use.
const struct StandardClasses {
  StandardClasses() {
    RegisterClass<TImage>("TImage");
    RegisterClass<TButton>("TButton");
    RegisterClass<TEdit>("TEdit");
    RegisterClass<TOpenDialog>("TOpenDialog");
    RegisterClass<TSaveDialog>("TSaveDialog");
  }
} standard_classes;

QColor ToQColor(TColor colour) {
  if ((colour & clSystemColor) == clSystemColor) {
    const QPalette palette = QApplication::palette();
    switch (colour) {
      case clWindow: return palette.color(QPalette::Base);
      case clWindowText: return palette.color(QPalette::WindowText);
      case clBtnText: return palette.color(QPalette::ButtonText);
      default: return palette.color(QPalette::Button);  // clBtnFace and the rest
    }
  }
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

TColor ReadColor(const TFormValue& Value, TReader& Reader) {
  if (Value.kind == TFormValue::Integer) {
    // Written as a signed 32-bit number: desktop colours are negative.
    return static_cast<TColor>(static_cast<std::uint32_t>(Value.integer));
  }
  TColor colour;
  if (!IdentToColor(Reader.Identifier(Value), colour))
    Reader.BadValue(Value, "unknown colour " + Value.text);
  return colour;
}

// Qt's start-up messages, held back: where no display can be opened they
// would be several lines and then an abort with a core dump.
String first_startup_message;
void StartupMessage(QtMsgType type, const QMessageLogContext&,
                    const QString& message) {
  if (first_startup_message.empty())
    first_startup_message = message.toStdString();
  if (type == QtFatalMsg) {
    const char* display = std::getenv("DISPLAY");
    const String why = display && *display ? first_startup_message
                                           : String("DISPLAY is not set");
    std::fprintf(stderr, "%s: cannot open a display: %s\n",
                 program_invocation_short_name, why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
}

}  // namespace

TApplication* Application = &the_application;

namespace {
std::vector<std::string_view>& IconImages() {
  static std::vector<std::string_view> images;
  return images;
}
}  // namespace

TIconResource::TIconResource(std::string_view Png) { IconImages().push_back(Png); }

// -------------------------------------------------------------------- TForm

class TForm::Window : public QWidget {
 public:
  explicit Window(TForm* form) : form_(form) {}

 protected:
  bool event(QEvent* e) override {
    const bool result = QWidget::event(e);
    switch (e->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::WindowActivate:
        form_->FrameChanged();
        break;
      case QEvent::Resize:
        form_->FrameChanged();
        form_->FormResizedByUser();
        break;
      default:
        break;
    }
    return result;
  }

 private:
  TForm* form_;
};

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner), window_(new Window(this)) {
  window_->setAutoFillBackground(true);
  SetWidget(window_);
  SetColor(color_);
}

TForm::~TForm() {
  // The controls go while the window they sit in still exists.
  DestroyComponents();
  if (Application->main_form_ == this) Application->main_form_ = nullptr;
}

void TForm::SetCaption(String value) {
  caption_ = std::move(value);
  window_->setWindowTitle(QString::fromStdString(caption_));
}

void TForm::SetColor(TColor value) {
  color_ = value;
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, ToQColor(value));
  window_->setPalette(palette);
}

void TForm::ApplyFont() {
  QFont font(QString::fromStdString(font_.Name));
  if (font_.Height != 0) font.setPixelSize(std::abs(font_.Height));
  for (const String& s : font_.Style) {
    if (s == "fsBold") font.setBold(true);
    if (s == "fsItalic") font.setItalic(true);
    if (s == "fsUnderline") font.setUnderline(true);
    if (s == "fsStrikeOut") font.setStrikeOut(true);
  }
  window_->setFont(font);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::WindowText, ToQColor(font_.Color));
  window_->setPalette(palette);
}

int TForm::GetClientWidth() const { return window_->width(); }
int TForm::GetClientHeight() const { return window_->height(); }

void TForm::UpdateBounds() {
  // A window's position is that of its frame; its size here is the frame's
  // too, so the client area is what the frame leaves of it. The frame is
  // known only once the desktop has framed the window; FrameChanged fits the
  // client again then.
  window_->move(left_, top_);
  window_->resize(std::max(width_ - frame_w_, 1), std::max(height_ - frame_h_, 1));
}

void TForm::FrameChanged() {
  const QRect outer = window_->frameGeometry();
  const int fw = outer.width() - window_->width();
  const int fh = outer.height() - window_->height();
  if (fw == frame_w_ && fh == frame_h_) return;
  frame_w_ = fw;
  frame_h_ = fh;
  UpdateBounds();
}

void TForm::FormResizedByUser() {
  // A size the user gave the window by dragging its frame is the new size.
  const int w = window_->width() + frame_w_;
  const int h = window_->height() + frame_h_;
  if (window_->isVisible() && (w != width_ || h != height_)) {
    width_ = w;
    height_ = h;
  }
}

void TForm::Show() {
  window_->show();
  // The first control in tab order has the focus, as in any dialog.
  std::vector<TWinControl*> chain;
  for (TControl* c : Controls())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->TabStop) chain.push_back(w);
  if (!chain.empty()) {
    auto first = std::min_element(chain.begin(), chain.end(), [](auto* a, auto* b) {
      return static_cast<unsigned>(a->GetTabOrder()) <
             static_cast<unsigned>(b->GetTabOrder());
    });
    (*first)->Widget()->setFocus(Qt::ActiveWindowFocusReason);
  }
}

bool TForm::ReadProperty(const String& PropName, const TFormValue& Value,
                         TReader& Reader) {
  if (PropName == "Caption") return SetCaption(Reader.Text(Value)), true;
  if (PropName == "Color") return SetColor(ReadColor(Value, Reader)), true;
  if (PropName == "Font.Name") return font_.Name = Reader.Text(Value), true;
  if (PropName == "Font.Height") return font_.Height = Reader.Integer(Value), true;
  if (PropName == "Font.Color") return font_.Color = ReadColor(Value, Reader), true;
  if (PropName == "Font.Style") return font_.Style = Reader.SetItems(Value), true;
  if (PropName == "Font.Charset") {
    // Qt chooses glyphs per character; only the default set is meaningful.
    if (Value.kind == TFormValue::Identifier && Value.text != "DEFAULT_CHARSET")
      Reader.BadValue(Value, "only DEFAULT_CHARSET is supported");
    if (Value.kind != TFormValue::Identifier) Reader.Integer(Value);
    return true;
  }
  // What the designer's screen was like, and when OnCreate fires: Qt scales
  // for the screen itself, and OnCreate always follows construction here.
  if (PropName == "PixelsPerInch" || PropName == "TextHeight")
    return Reader.Integer(Value), true;
  if (PropName == "OldCreateOrder") return Reader.Boolean(Value), true;
  if (PropName == "OnCreate") return OnCreate = Reader.Handler(Value), true;
  return TWinControl::ReadProperty(PropName, Value, Reader);
}

void TForm::Loaded() {
  ApplyFont();
  ApplyTabOrder();
}

// ------------------------------------------------------------- TApplication

struct TApplication::Qt {
  class App : public QApplication {
   public:
    using QApplication::QApplication;
    // Qt cannot carry an exception through its event loop; one that leaves
    // an event's handling is shown here and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override {
      try {
        return QApplication::notify(receiver, event);
      } catch (...) {
        Application->HandleException(nullptr);
        return true;
      }
    }
  };

  int argc = 1;
  char name[64] = "panelconv-gui";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<App> app;
};

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
  // Run tears everything down in order when the main window closes. Still
  // alive here, at the program's exit, Qt's own globals may already be gone,
  // so windows and Qt are left for the system to reclaim.
  if (qt_) {
    static Qt* left_to_the_system = qt_.release();
    (void)left_to_the_system;
    AbandonComponents();
  }
}

void TApplication::Initialize() {
  if (qt_) return;
  if (Title.empty()) Title = program_invocation_short_name;
  auto qt = std::make_unique<Qt>();
  std::snprintf(qt->name, sizeof qt->name, "%s", program_invocation_short_name);
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessage);
  qt->app = std::make_unique<Qt::App>(qt->argc, qt->argv);
  qInstallMessageHandler(previous);
  // The desktop matches the windows to the program's menu entry by this.
  QGuiApplication::setDesktopFileName("panelconv");
  QIcon icon;
  for (std::string_view png : IconImages()) {
    QPixmap image;
    if (image.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                           static_cast<uint>(png.size()), "PNG"))
      icon.addPixmap(image);
  }
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
  qt_ = std::move(qt);
}

void TApplication::InitForm(TForm* Form) {
  if (!qt_) throw Exception("Application->Initialize() must come first");
  TReader(Form).ReadRootResource();
}

void TApplication::FormCreated(TForm* Form) {
  if (!main_form_) main_form_ = Form;
  // The form is complete now; its OnCreate sets up its start state.
  Form->Dispatch(Form->OnCreate);
}

void TApplication::Run() {
  if (!qt_ || !main_form_) return;
  main_form_->Show();
  qt_->app->exec();
  // Windows before the Qt application they belong to.
  DestroyComponents();
  qt_.reset();
}

void TApplication::ShowException(Exception* E) {
  const String message = E ? E->Message : String();
  if (!qt_) {
    std::fprintf(stderr, "%s: %s\n", Title.c_str(), message.c_str());
    return;
  }
  QWidget* parent = main_form_ && main_form_->Widget()->isVisible()
                        ? main_form_->Widget()
                        : nullptr;
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title),
                  QString::fromStdString(message), QMessageBox::Ok, parent);
  box.exec();
}

void TApplication::HandleException(TObject*) {
  try {
    throw;
  } catch (Exception& e) {
    ShowException(&e);
  } catch (const std::exception& e) {
    Exception shown(e.what());
    ShowException(&shown);
  } catch (...) {
    Exception shown("");
    ShowException(&shown);
  }
}
