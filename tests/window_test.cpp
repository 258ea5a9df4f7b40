// The main window as its description builds it, run headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "support/Cases.h"
#include "support/Scratch.h"
#include "support/UiHelpers.h"
#include "vcl/FormReader.h"

namespace {

// Screens side by side for the window to be placed on: one that the
// described place fits, and smaller ones. Chosen before main() starts Qt.
const bool screens_chosen = [] {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string_view(platform) == "offscreen")
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" PANELCONV_TEST_SCREENS,
           1);
  return true;
}();

// Waits until the window system has caught up; false if it never does.
// (QTRY_ macros cannot fail a GoogleTest test.)
bool Eventually(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 5000);
}

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
         std::to_string(r.width()) + "x" + std::to_string(r.height());
}

QRect Frame() { return Form1->Widget()->frameGeometry(); }
QRect Bounds() {
  return QRect(Form1->Left, Form1->Top, Form1->Width, Form1->Height);
}

struct ControlCase {
  const char* name;
  int left, top, width, height;
  const char* caption;  // buttons only
};

const ControlCase kControls[] = {
    {"Image1", 48, 72, 98, 67, nullptr},     {"Image2", 216, 24, 392, 335, nullptr},
    {"Button1", 16, 168, 75, 25, "&Source"}, {"Edit1", 16, 200, 177, 21, nullptr},
    {"Button2", 16, 232, 75, 25, "&Target"}, {"Edit2", 16, 264, 177, 21, nullptr},
    {"Button3", 64, 304, 75, 25, "&Convert"},
};

TEST(MainWindow, ControlsComeOutAsDescribed) {
  MainWindow w;
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.name);
    auto* control = dynamic_cast<TControl*>(w->FindComponent(c.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Parent, static_cast<TWinControl*>(Form1));
    EXPECT_EQ(control->Widget()->geometry(), QRect(c.left, c.top, c.width, c.height));
    EXPECT_EQ(control->Widget()->parentWidget(), Form1->Widget());
    if (c.caption) {
      EXPECT_EQ(dynamic_cast<TButton*>(control)->Caption, String(c.caption));
      EXPECT_EQ(qobject_cast<QPushButton*>(control->Widget())->text(), c.caption);
    }
  }
  EXPECT_EQ(w->Name, String("Form1"));
  EXPECT_EQ(Form1->Caption, String("Form1"));
  EXPECT_EQ(Form1->Widget()->windowTitle(), "Form1");
  EXPECT_EQ(Form1->Left, 192);
  EXPECT_EQ(Form1->Top, 114);
  EXPECT_EQ(Form1->Width, 649);
  EXPECT_EQ(Form1->Height, 438);
  EXPECT_EQ(Form1->Color, clBtnFace);
  EXPECT_EQ(Form1->Widget()->font().pixelSize(), 11);
  // Bitmaps first, as designed; then every picture the command line reads.
  EXPECT_EQ(Form1->OpenDialog1->Filter,
            String("Bitmap File (*.bmp)|*.bmp|Pictures (*.bmp *.png *.jpg *.jpeg *.gif *.webp)|"
                   "*.bmp;*.png;*.jpg;*.jpeg;*.gif;*.webp"));
  EXPECT_EQ(Form1->OpenDialog1->FileName, String(""));
  EXPECT_EQ(Form1->SaveDialog1->Filter, String(""));
  EXPECT_EQ(Application->MainForm, static_cast<TForm*>(Form1));
}

TEST(MainWindow, ShownWindowHasItsSizeAndTabOrder) {
  MainWindow w;
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Widget()));
  // The window's outer size is the described one; the client is what the
  // frame leaves inside it.
  EXPECT_EQ(Form1->Widget()->frameGeometry(), QRect(192, 114, 649, 438));
  const QRect client = Form1->Widget()->geometry();
  EXPECT_EQ(Form1->ClientWidth, client.width());
  EXPECT_EQ(Form1->ClientHeight, client.height());
  EXPECT_TRUE(Form1->Widget()->frameGeometry().contains(client));

  EXPECT_TRUE(Form1->Button1->Widget()->hasFocus());
  QWidget* expected[] = {Form1->Button1->Widget(), Form1->Edit1->Widget(),
                         Form1->Button2->Widget(), Form1->Edit2->Widget(),
                         Form1->Button3->Widget(), Form1->Button1->Widget()};
  for (std::size_t i = 0; i + 1 < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected[i + 1]);
  }
  for (TEdit* e : {Form1->Edit1, Form1->Edit2}) {
    EXPECT_TRUE(e->ReadOnly);
    QTest::keyClicks(e->Widget(), "typed");
    EXPECT_EQ(e->Text, String(""));
  }
}

TEST(MainWindow, StartsWithBlackPicturesAndEmptyNames) {
  MainWindow w;
  for (TImage* image : {Form1->Image1, Form1->Image2}) {
    TBitmap* b = image->Picture->Graphic;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(int{b->Width}, int{image->Width});
    EXPECT_EQ(int{b->Height}, int{image->Height});
    int lit = 0;
    for (int y = 0; y < b->Height; ++y)
      for (int x = 0; x < b->Width; ++x) lit += b->Canvas->Pixels[x][y] != clBlack;
    EXPECT_EQ(lit, 0);
  }
  EXPECT_EQ(Form1->Image1->Picture->Bitmap->Width, 98);
  EXPECT_EQ(Form1->Image2->Picture->Bitmap->Height, 335);
  EXPECT_EQ(Form1->Edit1->Text, String(""));
  EXPECT_EQ(Form1->Edit2->Text, String(""));
  // What the screen shows is the same black.
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Widget()));
  const QImage shown = Form1->Widget()->grab().toImage();
  for (const QRect r : {QRect(48, 72, 98, 67), QRect(216, 24, 392, 335)})
    for (int y = r.top(); y <= r.bottom(); y += 3)
      for (int x = r.left(); x <= r.right(); x += 3)
        ASSERT_EQ(shown.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
  EXPECT_NE(shown.pixel(47, 72), qRgb(0, 0, 0));
  EXPECT_NE(shown.pixel(146, 139), qRgb(0, 0, 0));
}

TEST(MainWindow, AltCConvertsLikeAClick) {
  MainWindow w;
  ScratchDir dir;
  Form1->SaveDialog1->FileName = dir / "out.txt";
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
  QTest::keyClick(Form1->Widget(), Qt::Key_C, Qt::AltModifier);
  // A mnemonic presses the button visibly, releasing it a moment later.
  QTRY_VERIFY(FileExists(dir / "out.txt"));
  EXPECT_EQ(ReadFile(dir / "out.txt").substr(0, 15), "0xFF,0xFF,0xFF,");
  // Convert right after start with no target writes nothing and says nothing.
  Form1->SaveDialog1->FileName = "";
  WriteFile(dir / "out.txt", "kept");
  EXPECT_EQ(CollectMessageBoxes([] { QTest::mouseClick(Form1->Button3->Widget(), Qt::LeftButton); }),
            "");
  EXPECT_EQ(ReadFile(dir / "out.txt"), "kept");
}

TEST(MainWindow, HandlerErrorsReachTheErrorBoxAndTheLoopGoesOn) {
  MainWindow w;
  ScratchDir dir;
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Widget()));
  // A pixel that Convert will paint into the preview before the save fails.
  Form1->Image1->Canvas->Pixels[0][0] = clWhite;
  const std::string target = dir / "missing/out.txt";
  Form1->SaveDialog1->FileName = target;

  const std::string shown = CollectMessageBoxes(
      [] { QTest::mouseClick(Form1->Button3->Widget(), Qt::LeftButton); });
  EXPECT_EQ(shown, "Cannot write \"" + target + "\": No such file or directory\n");
  EXPECT_EQ(Form1->Image2->Canvas->Pixels[0][0], 0xF0F0F0u);  // what was done stays done

  // Errors from any event are caught at the loop too; the loop goes on.
  bool later = false;
  const std::string from_loop = CollectMessageBoxes([&] {
    QTimer::singleShot(0, [] { throw Exception("from a timer"); });
    QTimer::singleShot(50, [&] { later = true; });
    QTRY_VERIFY(later);
  });
  EXPECT_EQ(from_loop, "from a timer\n");

  Form1->SaveDialog1->FileName = dir / "out.txt";
  EXPECT_EQ(CollectMessageBoxes([] { Form1->Button3->Click(); }), "");
  EXPECT_TRUE(FileExists(dir / "out.txt"));
}

// Where the described place does not fit the screen, the framed window is
// moved only as far as needed, then shrunk to the screen, but never below
// the size that shows every control.
struct PlaceCase {
  const char* name;
  const char* screen;
  int left, top;   // bounds before showing, from the screen's origin
  QRect expected;  // the framed window, from the screen's origin
};

const PlaceCase kPlaces[] = {
    {"fits", "design", 192, 114, {192, 114, 649, 438}},
    {"fits_small_screen", "small", 100, 50, {100, 50, 649, 438}},
    {"past_the_right_edge", "small", 192, 114, {151, 114, 649, 438}},
    {"past_the_bottom_edge", "small", 100, 300, {100, 162, 649, 438}},
    {"past_the_top_left_edge", "small", -50, -20, {0, 0, 649, 438}},
    {"narrower_than_the_window", "narrow", 192, 114, {0, 74, 640, 438}},
    // 624 x 383 inside a frame of 2 pixels all round
    {"smaller_than_the_controls", "tiny", 192, 114, {0, 0, 628, 387}},
};


class Placement : public testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, FramedWindowLiesWithinTheScreen) {
  const PlaceCase& c = GetParam();
  const QScreen* screen = nullptr;
  for (const QScreen* s : QGuiApplication::screens())
    if (s->name() == c.screen) screen = s;
  ASSERT_NE(screen, nullptr) << "no screen " << c.screen;
  const QPoint origin = screen->availableGeometry().topLeft();
  MainWindow w;
  Form1->SetBounds(origin.x() + c.left, origin.y() + c.top, 649, 438);
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Widget()));
  const QRect want = c.expected.translated(origin);
  EXPECT_TRUE(Eventually([&] { return Frame() == want; }))
      << Text(Frame()) << ", not " << Text(want);
  EXPECT_EQ(Form1->Widget()->screen(), screen);
  EXPECT_EQ(Text(Bounds()), Text(want));
  for (const ControlCase& control : kControls) {
    SCOPED_TRACE(control.name);
    auto* widget =
        dynamic_cast<TControl*>(w->FindComponent(control.name))->Widget();
    EXPECT_TRUE(Form1->Widget()->rect().contains(widget->geometry()));
  }
}

INSTANTIATE_NAMED_CASES(Screens, Placement, PlaceCase, kPlaces);

TEST(MainWindow, NeverSmallerThanItsControlsWithTheirMargins) {
  MainWindow w;
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Widget()));
  // Image2 ends at 608 x 359; the margins are those at the left and top.
  EXPECT_EQ(Form1->Widget()->minimumSize(), QSize(608 + 16, 359 + 24));
  Form1->Width = 300;
  Form1->Height = 200;
  const QSize least(624, 383);
  EXPECT_TRUE(Eventually([&] { return Form1->Widget()->size() == least; }))
      << Form1->Widget()->width() << "x" << Form1->Widget()->height();
}

// Once shown, the window is where the window manager puts it; maximised
// and restored, its bounds follow and are not fitted again.
TEST(MainWindow, BoundsFollowMaximiseAndRestore) {
  MainWindow w;
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Widget()));
  const QRect normal(192, 114, 649, 438);
  const QRect screen = Form1->Widget()->screen()->availableGeometry();
  ASSERT_TRUE(Eventually([&] { return Frame() == normal; })) << Text(Frame());
  const auto at = [](const QRect& r) {
    return Eventually([&] { return Frame() == r && Bounds() == r; });
  };
  Form1->Widget()->showMaximized();
  EXPECT_TRUE(at(screen)) << Text(Frame()) << ", bounds " << Text(Bounds());
  Form1->Widget()->showNormal();
  EXPECT_TRUE(at(normal)) << Text(Frame()) << ", bounds " << Text(Bounds());
}

// Enter and the keypad's Enter press the focused button as Space does; on
// the read-only field they do nothing.
struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

const KeyCase kPressKeys[] = {
    {"return", Qt::Key_Return, Qt::NoModifier},
    {"keypad_enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"space", Qt::Key_Space, Qt::NoModifier},
};


class PressKey : public testing::TestWithParam<KeyCase> {};

TEST_P(PressKey, PressesTheFocusedButton) {
  const KeyCase& c = GetParam();
  MainWindow w;
  ScratchDir dir;
  Form1->SaveDialog1->FileName = dir / "out.txt";
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
  Form1->Button3->Widget()->setFocus();
  QTest::keyClick(Form1->Button3->Widget(), c.key, c.modifiers);
  EXPECT_TRUE(Eventually([&] { return FileExists(dir / "out.txt"); }));

  WriteFile(dir / "out.txt", "kept");
  Form1->Edit2->Widget()->setFocus();
  QTest::keyClick(Form1->Edit2->Widget(), c.key, c.modifiers);
  QTest::qWait(300);  // longer than a button's visible press
  EXPECT_EQ(ReadFile(dir / "out.txt"), "kept");
}

TEST(MainWindow, EnterOnSourceOpensItsDialog) {
  MainWindow w;
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
  bool opened = false;
  const std::string shown = AnswerModals(
      [&] {
        QTest::keyClick(Form1->Button1->Widget(), Qt::Key_Return);
        EXPECT_TRUE(Eventually([&] { return opened; }));
      },
      {[&](QFileDialog* d) {
        opened = true;
        d->reject();
      }});
  EXPECT_EQ(shown, "");
  EXPECT_EQ(Form1->Edit1->Text, String(""));
}

INSTANTIATE_NAMED_CASES(Keys, PressKey, KeyCase, kPressKeys);

// Descriptions with a fault: CreateForm refuses each with a message that
// says what is wrong, and leaves no window behind.
class TProbeForm : public TForm1 {
 public:
  using TForm1::TForm1;
  String ClassName() const override { return "TProbeForm"; }
};

struct BadDescription {
  const char* name;
  const char* from;  // a line of the good description...
  const char* to;    // ...replaced by this
  const char* says;  // part of the message
};

const BadDescription kBad[] = {
    {"unknown_handler", "OnClick = Button3Click", "OnClick = Button3Clik",
     "line 70: Button3.OnClick: no handler Button3Clik in TProbeForm"},
    {"unknown_form_handler", "OnCreate = FormCreate", "OnCreate = FormCreated",
     "Form1.OnCreate: no handler FormCreated"},
    {"unknown_class", "object Edit2: TEdit", "object Edit2: TMemo",
     "Edit2: unknown class TMemo"},
    {"unknown_property", "Caption = '&Target'", "Captoin = '&Target'",
     "Button2: unknown property Captoin of class TButton"},
    {"unknown_member", "object Edit1: TEdit", "object Edit9: TEdit",
     "Edit9: no member of this name in TProbeForm"},
    {"member_of_other_class", "object Edit1: TEdit", "object Edit1: TButton",
     "Edit1: the member is not of class TButton"},
    {"member_missing", "object SaveDialog1: TSaveDialog\n  end\n", "",
     "no object for the member SaveDialog1"},
    {"wrong_value_kind", "Width = 649", "Width = '649'",
     "Form1.Width: expected a number, not a text"},
    {"not_boolean", "ReadOnly = True", "ReadOnly = Yes", "expected True or False"},
    // The place once: "line 3, column 7", not "line 3: line 3, column 7".
    {"syntax", "Top = 114", "Top 114",
     "Description of TProbeForm, line 3, column 7: expected '=' after Top"},
    {"unclosed", "Caption = 'Form1'", "Caption = 'Form1", "text not closed"},
    {"other_class", "object Form1: TProbeForm", "object Form1: TForm2",
     "describes class TForm2, not TProbeForm"},
};


class FaultyDescription : public testing::TestWithParam<BadDescription> {};

TEST_P(FaultyDescription, CreateFormSaysWhatIsWrong) {
  const BadDescription& c = GetParam();
  // The good description, made the probe class's, with one fault put in.
  static std::string text;
  text = std::string(FindFormResource("TForm1"));
  text.replace(text.find(": TForm1"), 8, ": TProbeForm");
  const auto at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  text.replace(at, std::string_view(c.from).size(), c.to);
  TFormResource probe("TProbeForm", text);

  TProbeForm* form = nullptr;
  const int before = Application->ComponentCount;
  if (const auto e = RefusalOf<Exception>(
          [&] { Application->CreateForm(ClassOf<TProbeForm>(), &form); })) {
    EXPECT_NE(e->Message.find(c.says), std::string::npos) << e->Message;
    EXPECT_EQ(e->Message.rfind("Description of TProbeForm", 0), 0u) << e->Message;
  } else {
    delete form;
  }
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Application->ComponentCount, before);
}

INSTANTIATE_NAMED_CASES(Descriptions, FaultyDescription, BadDescription, kBad);

}  // namespace
