// The Source and Target commands through Qt's own file dialogs, and the
// whole road from a chosen file to the written text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <QFileDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <filesystem>

#include "support/Scratch.h"
#include "panel/PanelData.h"
#include "support/UiHelpers.h"

namespace {

const std::string kFixtures = PANELCONV_TEST_DATA "/fixtures/";

void Source() { Form1->Button1->Click(); }
void Target() { Form1->Button2->Click(); }
void Convert() { Form1->Button3->Click(); }
void CopyFile(const std::string& from, const std::string& to) { WriteFile(to, ReadFile(from)); }

class Commands : public testing::Test {
 protected:
  MainWindow window;
  ScratchDir dir;
};

TEST_F(Commands, DialogsAreSetUpAsDescribed) {
  QStringList filters;
  QFileDialog::AcceptMode mode{};
  AnswerModals(Source, {[&](QFileDialog* d) {
                 filters = d->nameFilters();
                 mode = d->acceptMode();
                 d->reject();
               }});
  EXPECT_EQ(filters, (QStringList{"Bitmap File (*.bmp)",
                                 "Pictures (*.bmp *.png *.jpg *.jpeg *.gif *.webp)"}));
  EXPECT_EQ(mode, QFileDialog::AcceptOpen);

  bool confirms = true;
  QString suffix = "x";
  AnswerModals(Target, {[&](QFileDialog* d) {
                 filters = d->nameFilters();
                 mode = d->acceptMode();
                 confirms = !d->testOption(QFileDialog::DontConfirmOverwrite);
                 suffix = d->defaultSuffix();
                 d->reject();
               }});
  EXPECT_EQ(mode, QFileDialog::AcceptSave);
  EXPECT_FALSE(confirms);
  EXPECT_EQ(suffix, "");
  EXPECT_EQ(filters, QStringList{"All Files (*)"});  // Qt's default: no filter of ours
}

TEST_F(Commands, FromSourceAndTargetToTheExpectedText) {
  EXPECT_EQ(AnswerModals(Source, {Choose(kFixtures + "rgb24.bmp")}), "");
  EXPECT_EQ(Form1->Edit1->Text, kFixtures + "rgb24.bmp");
  EXPECT_EQ(Form1->OpenDialog1->FileName, kFixtures + "rgb24.bmp");
  EXPECT_EQ(AnswerModals(Target, {Choose(dir / "panel")}), "");
  EXPECT_EQ(Form1->Edit2->Text, dir / "panel");  // no extension added
  EXPECT_FALSE(FileExists(dir / "panel"));        // Target touches no file
  Convert();
  EXPECT_EQ(ReadFile(dir / "panel"), ReadFile(kFixtures + "rgb24.txt"));
}

TEST_F(Commands, CancelChangesNothing) {
  AnswerModals(Source, {Choose(kFixtures + "large.bmp")});
  AnswerModals(Target, {Choose(dir / "out.txt")});
  EXPECT_EQ(AnswerModals(Source, {Cancel()}), "");
  EXPECT_EQ(AnswerModals(Target, {Cancel()}), "");
  EXPECT_EQ(Form1->Edit1->Text, kFixtures + "large.bmp");
  EXPECT_EQ(Form1->OpenDialog1->FileName, kFixtures + "large.bmp");
  EXPECT_EQ(Form1->Edit2->Text, dir / "out.txt");
  EXPECT_EQ(Form1->SaveDialog1->FileName, dir / "out.txt");
  EXPECT_EQ(Form1->Image1->Picture->Bitmap->Width, 160);
}

TEST_F(Commands, SecondSourceReplacesTheFirstWhole) {
  AnswerModals(Source, {Choose(kFixtures + "large.bmp")});
  ASSERT_EQ(Form1->Image1->Picture->Bitmap->Width, 160);
  AnswerModals(Source, {Choose(kFixtures + "small.bmp")});
  EXPECT_EQ(Form1->Image1->Picture->Bitmap->Width, 50);
  EXPECT_EQ(Form1->Image1->Picture->Bitmap->Height, 40);
  // Outside the small picture nothing of the large one is left.
  EXPECT_EQ(Form1->Image1->Picture->Bitmap->Canvas->Pixels[60][50], clInvalid);
  Form1->SaveDialog1->FileName = dir / "out.txt";
  Convert();
  EXPECT_EQ(ReadFile(dir / "out.txt"), ReadFile(kFixtures + "small.txt"));
}

// The field names the picture that Convert will use: after a failed load
// that is the one loaded before, whose name it once replaced by the file
// that failed (blue.bmp shown, red.bmp's data written).
TEST_F(Commands, BadSourceShowsTheReadersMessageAndNamesThePictureKept) {
  AnswerModals(Source, {Choose(kFixtures + "rgb24.bmp")});
  WriteFile(dir / "broken.bmp", "BM not really");
  const std::string shown = AnswerModals(Source, {Choose(dir / "broken.bmp")});
  EXPECT_EQ(shown, "Cannot read \"" + (dir / "broken.bmp") + "\": file header cut short\n");
  EXPECT_EQ(Form1->Edit1->Text, kFixtures + "rgb24.bmp");
  EXPECT_EQ(Form1->OpenDialog1->FileName, kFixtures + "rgb24.bmp");
  // The picture is the one loaded before.
  Form1->SaveDialog1->FileName = dir / "out.txt";
  Convert();
  EXPECT_EQ(ReadFile(dir / "out.txt"), ReadFile(kFixtures + "rgb24.txt"));
}

// A FIFO without a writer once held the window in open() for ever, and
// /dev/zero held it for seconds and 825 MB: both are refused at once, for
// what they are, and the picture loaded before stays.
TEST_F(Commands, FifoOrDeviceAsSourceIsRefusedAtOnce) {
  AnswerModals(Source, {Choose(kFixtures + "rgb24.bmp")});
  ASSERT_EQ(mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
  const struct {
    std::string path, what;
  } cases[] = {{dir / "fifo.bmp", "a pipe"}, {"/dev/zero", "a character device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AnswerModals(Source, {Choose(c.path)}),
              "Cannot read \"" + c.path + "\": it is " + c.what + ", not a bitmap file\n");
    EXPECT_EQ(Form1->Edit1->Text, kFixtures + "rgb24.bmp");
  }
  Form1->SaveDialog1->FileName = dir / "out.txt";
  Convert();
  EXPECT_EQ(ReadFile(dir / "out.txt"), ReadFile(kFixtures + "rgb24.txt"));
}

// Before any picture is loaded the field stays empty after a failure: the
// black start picture has no name.
TEST_F(Commands, FirstSourceFailingLeavesTheFieldEmpty) {
  WriteFile(dir / "broken.bmp", "BM not really");
  EXPECT_NE(AnswerModals(Source, {Choose(dir / "broken.bmp")}), "");
  EXPECT_EQ(Form1->Edit1->Text, String(""));
  EXPECT_EQ(Form1->OpenDialog1->FileName, String(""));
}

// Convert refuses to write its text over the picture's own file, by any
// name that reaches it, naming both; nothing is painted or written. The
// command line refuses the same.
TEST_F(Commands, TargetThatIsTheSourceIsRefused) {
  CopyFile(kFixtures + "rgb24.bmp", dir / "pic.bmp");
  ASSERT_EQ(symlink((dir / "pic.bmp").c_str(), (dir / "link.bmp").c_str()), 0);
  ASSERT_EQ(link((dir / "pic.bmp").c_str(), (dir / "hard.bmp").c_str()), 0);
  AnswerModals(Source, {Choose(dir / "pic.bmp")});
  const std::string original = ReadFile(dir / "pic.bmp");
  for (const std::string& target : {dir / "pic.bmp", dir / "link.bmp", dir / "hard.bmp",
                                   dir.Path() + "/./pic.bmp"}) {
    SCOPED_TRACE(target);
    Form1->SaveDialog1->FileName = target;
    EXPECT_EQ(AnswerModals(Convert), "Cannot write \"" + target +
                                         "\": it is the same file as the source \"" +
                                         (dir / "pic.bmp") + "\"\n");
    EXPECT_EQ(ReadFile(dir / "pic.bmp"), original);
    EXPECT_EQ(Form1->Image2->Canvas->Pixels[0][0], clBlack);  // not painted
  }
  // Another file is written as ever.
  Form1->SaveDialog1->FileName = dir / "pic.txt";
  EXPECT_EQ(AnswerModals(Convert), "");
  EXPECT_EQ(ReadFile(dir / "pic.txt"), ReadFile(kFixtures + "rgb24.txt"));
}

// The Target dialog offers the source's name as a text beside it; a target
// chosen for that source is offered again; cancelling keeps what was chosen.
TEST_F(Commands, TargetDialogSuggestsTheSourcesNameBesideIt) {
  CopyFile(kFixtures + "rgb24.bmp", dir / "pic.bmp");
  ScratchDir other;
  struct Seen {
    QString folder, name;
  } seen;
  const auto look = [&](QFileDialog* d) {
    seen.folder = d->directory().absolutePath();
    seen.name = d->findChild<QLineEdit*>("fileNameEdit")->text();
    d->reject();
  };
  AnswerModals(Target, {look});  // no source yet: Qt's own start
  EXPECT_EQ(seen.name, "");
  AnswerModals(Source, {Choose(dir / "pic.bmp")});
  AnswerModals(Target, {look});
  EXPECT_EQ(seen.folder.toStdString(), std::filesystem::canonical(dir.Path()).string());
  EXPECT_EQ(seen.name, "pic.txt");
  EXPECT_EQ(Form1->SaveDialog1->FileName, String(""));  // cancelled: nothing chosen
  EXPECT_EQ(Form1->Edit2->Text, String(""));

  // Enter on the suggestion takes it as it is.
  AnswerModals(Target, {[](QFileDialog* d) { static_cast<QDialog*>(d)->accept(); }});
  EXPECT_EQ(Form1->SaveDialog1->FileName, dir / "pic.txt");
  AnswerModals(Target, {Choose(other / "chosen.txt")});
  AnswerModals(Target, {look});
  EXPECT_EQ(seen.folder.toStdString(), std::filesystem::canonical(other.Path()).string());
  EXPECT_EQ(seen.name, "chosen.txt");
  // A new source: its own name, beside it.
  CopyFile(kFixtures + "small.bmp", other / "small.bmp");
  AnswerModals(Source, {Choose(other / "small.bmp")});
  AnswerModals(Target, {look});
  EXPECT_EQ(seen.name, "small.txt");
  EXPECT_EQ(Form1->SaveDialog1->FileName, other / "chosen.txt");
}

// At their default size both dialogs show every column's text whole:
// Qt's fixed widths cut sizes and types off ("78....KiB", "Win...age").
TEST_F(Commands, DialogColumnsShowTheirWholeTexts) {
  Form1->OpenDialog1->FileName = kFixtures + "large.bmp";
  Form1->SaveDialog1->FileName = kFixtures + "rgb24.txt";
  for (void (*command)() : {Source, Target}) {
    std::vector<std::string> cut;
    int rows = 0;
    QElapsedTimer waited;
    waited.start();
    AnswerModals(command, {[&](QFileDialog* d) {
                   auto* view = d->findChild<QTreeView*>("treeView");
                   if (!view || !view->isVisible()) return d->reject();
                   rows = view->model()->rowCount(view->rootIndex());
                   cut.clear();
                   QHeaderView* header = view->header();
                   for (int c = 1; c < header->count(); ++c) {
                     int need = header->sectionSizeHint(c);
                     for (int r = 0; r < rows; ++r)
                       need = std::max(need, view->sizeHintForIndex(
                                                 view->model()->index(r, c, view->rootIndex())).width());
                     if (header->sectionSize(c) < need)
                       cut.push_back(std::to_string(c) + ": " + std::to_string(header->sectionSize(c)) +
                                     " < " + std::to_string(need));
                   }
                   if (header->sectionSize(0) < 150) cut.push_back("name: " + std::to_string(header->sectionSize(0)));
                   // The folder is listed, and its types found, a moment
                   // after the dialog opens: asked again until then.
                   if ((rows < 3 || !cut.empty()) && waited.elapsed() < 3000) return;
                   d->reject();
                 }});
    EXPECT_GE(rows, 3);
    EXPECT_EQ(cut, std::vector<std::string>{});
  }
}

// Calls action and hands the Options dialog it opens (from the keyboard or
// the context menu, whose Options entry is taken) to answer; the dialog is
// closed after.
bool WithOptions(const std::function<void()>& action, const std::function<void(QDialog*)>& answer) {
  bool answered = false;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      QTest::keyClick(menu, Qt::Key_O);  // its mnemonic, as a user takes it
      return;
    }
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || answered || d->windowTitle() != "Options") return;
    answered = true;
    answer(d);
    d->reject();
  });
  timer.start();
  action();
  const bool closed =
      QTest::qWaitFor([&] { return answered && !QApplication::activeModalWidget(); }, 3000);
  timer.stop();
  return answered && closed;
}

int Lit(TBitmap* b) {
  int lit = 0;
  for (int i = 0; i < b->Width * b->Height; ++i) lit += b->ScanLines()[i] != clBlack;
  return lit;
}

template <class W>
W* Control(QDialog* d, const char* name) {
  W* w = d->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Alt+O opens the Options dialog; each change shows at once: Image1 the
// prepared panel area, Image2 its dots, and the matching command line.
// Defaults bring back the designed road, and the choices last until the
// window closes.
TEST_F(Commands, OptionsDialogPreparesAtOnce) {
  AnswerModals(Source, {Choose(kFixtures + "large.bmp")});
  Form1->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
  ASSERT_EQ(Lit(Form1->Image2->Picture->Bitmap), 0);
  const bool opened = WithOptions(
      [] { QTest::keyClick(Form1->Widget(), Qt::Key_O, Qt::AltModifier); },
      [&](QDialog* d) {
        auto* placement = Control<QComboBox>(d, "placement");
        placement->setCurrentIndex(placement->findData("fit"));
        EXPECT_TRUE(std::holds_alternative<Fit>(Form1->Choices().Panel.prepare.placement));
        EXPECT_EQ(Form1->Image1->Picture->Bitmap->Width, 98);
        EXPECT_EQ(Form1->Image1->Picture->Bitmap->Height, 67);
        EXPECT_GT(Lit(Form1->Image2->Picture->Bitmap), 98 * 67);
        EXPECT_EQ(Control<QLineEdit>(d, "commandLine")->text().toStdString(),
                  "panelconv --fit " + kFixtures + "large.bmp TARGET");

        auto* name = Control<QLineEdit>(d, "name");
        EXPECT_FALSE(name->isEnabled());
        auto* format = Control<QComboBox>(d, "format");
        format->setCurrentIndex(format->findData(static_cast<int>(PanelFormat::C)));
        EXPECT_TRUE(name->isEnabled());
        QTest::keyClicks(name, "logo");
        EXPECT_EQ(Form1->Choices().Name, "logo");
        QTest::keyClicks(name, "-");  // no identifier: said, and not taken
        EXPECT_EQ(Form1->Choices().Name, "logo");
        EXPECT_NE(Control<QLabel>(d, "problem")->text(), "");
        QTest::keyClick(name, Qt::Key_Backspace);
        EXPECT_EQ(Control<QLabel>(d, "problem")->text(), "");
        Control<QCheckBox>(d, "background")->setChecked(true);
        EXPECT_EQ(Form1->Choices().Panel.prepare.background, std::optional<std::uint32_t>(0));
        EXPECT_EQ(Control<QLineEdit>(d, "commandLine")->text().toStdString(),
                  "panelconv --format c --fit --background '#000000' --name logo " + kFixtures +
                      "large.bmp TARGET");

        // The firmware's choices; --static and --header exclude each other.
        Control<QCheckBox>(d, "progmem")->setChecked(true);
        auto* align = Control<QComboBox>(d, "align");
        align->setCurrentIndex(align->findData(16u));
        EXPECT_TRUE(Form1->Choices().Progmem);
        EXPECT_EQ(Form1->Choices().Align, 16u);
        Control<QCheckBox>(d, "header")->setChecked(true);
        Control<QCheckBox>(d, "static")->setChecked(true);
        EXPECT_FALSE(Form1->Choices().Static);
        EXPECT_EQ(Control<QLabel>(d, "problem")->text().toStdString(),
                  "--static writes one file to be #included whole, which has no --header");
        Control<QCheckBox>(d, "static")->setChecked(false);
        Control<QCheckBox>(d, "progmem")->setChecked(false);
        align->setCurrentIndex(align->findData(0u));
        Control<QCheckBox>(d, "header")->setChecked(false);

        // The viewing distance, refused beyond the eye model as the command
        // line refuses it.
        Control<QCheckBox>(d, "viewing")->setChecked(true);
        EXPECT_TRUE(Form1->Choices().Panel.viewing.pixels_per_degree.has_value());
        Control<QDoubleSpinBox>(d, "distance")->setValue(200);
        EXPECT_EQ(Control<QLabel>(d, "problem")->text().toStdString(),
                  "a 0.3 mm pitch seen from 200 cm is 116.37 pixels per degree, outside the 10 "
                  "to 60 the eye model holds");
        EXPECT_EQ(Form1->Choices().DistanceCm, std::optional<double>(35));
        Control<QDoubleSpinBox>(d, "distance")->setValue(60);
        EXPECT_EQ(Form1->Choices().DistanceCm, std::optional<double>(60));
        EXPECT_EQ(Control<QLineEdit>(d, "commandLine")->text().toStdString(),
                  "panelconv --format c --fit --background '#000000' --name logo "
                  "--viewing-distance 60 --pixel-pitch 0.3 " + kFixtures + "large.bmp TARGET");

        Control<QPushButton>(d, "defaults")->click();
        EXPECT_TRUE(Form1->Choices().Designed());
        EXPECT_EQ(Form1->Image1->Picture->Bitmap->Width, 160);  // the picture as loaded
        EXPECT_EQ(placement->currentData().toString(), "crop");
        placement->setCurrentIndex(placement->findData("stretch"));
      });
  EXPECT_TRUE(opened);
  // Closed, the choice stays; the dialog shows it when opened again, here
  // from the form's context menu.
  EXPECT_TRUE(std::holds_alternative<Stretch>(Form1->Choices().Panel.prepare.placement));
  QString shown;
  EXPECT_TRUE(WithOptions(
      [] {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20),
                               Form1->Widget()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(Form1->Widget(), &menu);
      },
      [&](QDialog* d) { shown = Control<QComboBox>(d, "placement")->currentData().toString(); }));
  EXPECT_EQ(shown, "stretch");
  Form1->SaveDialog1->FileName = dir / "out.txt";
  Convert();
  EXPECT_NE(ReadFile(dir / "out.txt"), ReadFile(kFixtures + "large.txt"));
}

// A picture dropped on the window from a file manager becomes the source,
// as if chosen in the Source dialog; anything but local files is refused.
TEST_F(Commands, DroppedPictureBecomesTheSource) {
  const auto drop = [](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form1->Widget(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form1->Widget(), &dropped);
    return true;
  };
  EXPECT_FALSE(drop({QUrl("https://example.org/picture.png")}));
  EXPECT_EQ(Form1->Edit1->Text, String(""));
  const std::string png = kFixtures + "rgb24.png";
  EXPECT_EQ(AnswerModals([&] { EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(png))})); }),
            "");
  EXPECT_EQ(Form1->Edit1->Text, png);
  EXPECT_EQ(Form1->OpenDialog1->FileName, png);
  Form1->SaveDialog1->FileName = dir / "out.txt";
  Convert();
  EXPECT_EQ(ReadFile(dir / "out.txt"), ReadFile(kFixtures + "rgb24.txt"));
  // A file that fails is said and changes nothing.
  WriteFile(dir / "broken.png", "\x89PNG not really");
  EXPECT_NE(AnswerModals([&] {
              drop({QUrl::fromLocalFile(QString::fromStdString(dir / "broken.png"))});
            }),
            "");
  EXPECT_EQ(Form1->Edit1->Text, png);
}

TEST_F(Commands, ExistingTargetIsNeitherQuestionedNorTouched) {
  WriteFile(dir / "existing.txt", "old");
  EXPECT_EQ(AnswerModals(Target, {Choose(dir / "existing.txt")}), "");
  EXPECT_EQ(ReadFile(dir / "existing.txt"), "old");
  Convert();
  EXPECT_EQ(ReadFile(dir / "existing.txt").size(), PanelTextSize);
}

TEST_F(Commands, LargeSourceShowsItsTopLeftInTheImage) {
  AnswerModals(Source, {Choose(kFixtures + "large.bmp")});
  Form1->Show();
  const QImage shown = Form1->Image1->Widget()->grab().toImage();
  EXPECT_EQ(shown.size(), QSize(98, 67));
  TCanvas* source = Form1->Image1->Picture->Bitmap->Canvas;
  for (int y = 0; y < 67; y += 11)
    for (int x = 0; x < 98; x += 13) {
      const TColor c = source->Pixels[x][y];
      EXPECT_EQ(shown.pixel(x, y), qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
}

}  // namespace
