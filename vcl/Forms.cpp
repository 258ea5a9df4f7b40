#include "Forms.h"

#include <QApplication>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Dialogs.h"
#include "base/Platform.h"
#include "ExtCtrls.h"
#include "FormReader.h"
#include "NoSettings.h"
#include "QtColor.h"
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
                 platform::ProgramName(), why.c_str());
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
  explicit Window(TForm* form) : form_(form) { setAcceptDrops(true); }

 protected:
  // The local files a drag carries; empty when it carries anything else.
  static std::vector<String> LocalFiles(const QMimeData* data) {
    std::vector<String> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) return {};
      files.push_back(url.toLocalFile().toStdString());
    }
    return files;
  }

  void dragEnterEvent(QDragEnterEvent* e) override {
    if (form_->OnDropFiles && !LocalFiles(e->mimeData()).empty()) e->acceptProposedAction();
  }

  void dropEvent(QDropEvent* e) override {
    const std::vector<String> files = LocalFiles(e->mimeData());
    if (!form_->OnDropFiles || files.empty()) return;
    e->acceptProposedAction();
    form_->DropFiles(files);
  }

  bool event(QEvent* e) override {
    const bool result = QWidget::event(e);
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        form_->WindowChanged(false);
        break;
      case QEvent::WindowActivate:
        form_->WindowChanged(true);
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

void TForm::DropFiles(const std::vector<String>& FileNames) {
  Dispatch([&](TObject* Sender) { OnDropFiles(Sender, FileNames); });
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
  // too, so the client area is what the frame leaves of it.
  window_->move(left_, top_);
  window_->resize(std::max(width_ - frame_w_, 1), std::max(height_ - frame_h_, 1));
}

void TForm::WindowChanged(bool Activated) {
  if (!window_->isVisible()) return;
  const QRect outer = window_->frameGeometry();
  const int fw = outer.width() - window_->width();
  const int fh = outer.height() - window_->height();
  if (!placed_) {
    // The described place and size are those of the framed window, so they
    // are fitted once, as soon as the desktop has framed it; a desktop that
    // gives its windows no frame has shown that by the time it activates
    // the window. A window already maximised is the desktop's to place.
    if (fw == 0 && fh == 0 && !Activated) return;
    placed_ = true;
    frame_w_ = fw;
    frame_h_ = fh;
    constexpr auto kDesktops = Qt::WindowMinimized | Qt::WindowMaximized |
                               Qt::WindowFullScreen;
    if (!(window_->windowState() & kDesktops)) PlaceOnScreen();
    return;
  }
  // From here on the window manager places and sizes the window, for the
  // user, for maximising and for restoring; the bounds only follow it.
  // Fitting them again would undo what it did.
  frame_w_ = fw;
  frame_h_ = fh;
  left_ = outer.x();
  top_ = outer.y();
  width_ = outer.width();
  height_ = outer.height();
}

void TForm::PlaceOnScreen() {
  // The screen that holds most of the window, or Qt's choice if none does.
  const QRect bounds(left_, top_, width_, height_);
  const QScreen* screen = window_->screen();
  long best = 0;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect shared = s->geometry().intersected(bounds);
    const long covered =
        shared.isEmpty() ? 0 : long{shared.width()} * shared.height();
    if (covered > best) {
      best = covered;
      screen = s;
    }
  }
  if (screen) {
    // A screen too small for the described place gets the window moved only
    // as far as it must be to lie within what the desktop leaves free, and
    // shrunk only where that is not enough; never so far that a control is
    // cut off. A window larger than the screen keeps its title bar on it.
    const QRect area = screen->availableGeometry();
    const QSize least = window_->minimumSize() + QSize(frame_w_, frame_h_);
    width_ = std::max(std::min(width_, area.width()), least.width());
    height_ = std::max(std::min(height_, area.height()), least.height());
    const int last_left = area.x() + area.width() - width_;
    const int last_top = area.y() + area.height() - height_;
    left_ = std::max(std::min(left_, last_left), area.x());
    top_ = std::max(std::min(top_, last_top), area.y());
  }
  UpdateBounds();
}

void TForm::Show() {
  // Placed on the screen before it is shown as well, so that it does not
  // appear where it will not stay; the frame is allowed for once known.
  if (!placed_) PlaceOnScreen();
  window_->show();
  // The first control in tab order has the focus, as in any dialog.
  std::vector<TWinControl*> chain;
  for (TControl* c : Controls())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->TabStop) chain.push_back(w);
  if (!chain.empty()) {
    auto first = std::min_element(chain.begin(), chain.end(), TabsBefore);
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
  // Smaller than its controls with the margins they have at the top left,
  // the window would cut some of them off.
  int right = 0, bottom = 0;
  int margin_x = std::numeric_limits<int>::max(), margin_y = margin_x;
  for (const TControl* c : Controls()) {
    right = std::max(right, c->GetLeft() + c->GetWidth());
    bottom = std::max(bottom, c->GetTop() + c->GetHeight());
    margin_x = std::min(margin_x, std::max(c->GetLeft(), 0));
    margin_y = std::min(margin_y, std::max(c->GetTop(), 0));
  }
  if (!Controls().empty())
    window_->setMinimumSize(right + margin_x, bottom + margin_y);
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

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  ApplicationHandleException = [](TObject* Sender) {
    Application->HandleException(Sender);
  };
}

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
  if (Title.empty()) Title = platform::ProgramName();
  auto qt = std::make_unique<Qt>();
  std::snprintf(qt->name, sizeof qt->name, "%s", platform::ProgramName());
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessage);
  qt->app = std::make_unique<Qt::App>(qt->argc, qt->argv);
  qInstallMessageHandler(previous);
  // The program keeps no state between runs (NoSettings.h).
  vcl::KeepNoSettings();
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
