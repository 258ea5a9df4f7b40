/*
 * Builds a modal form over the caller's choices and keeps the two in step while it is open. Show
 * copies the choices into the controls, and Apply goes the other way: it reads the controls, keeps
 * the earlier value of what is refused, stores the result and then reports it. Enable and the
 * command line field follow in both directions. The choices are held by reference, so an edit
 * reaches the caller at once and closing the dialog undoes nothing. ShowOptionsDialog picks the
 * position before it runs the dialog.
 */
#include "OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "base/Limits.h"
#include "base/Refusals.h"
#include "conversion/Placements.h"
#include "panel/Quantise.h"
#include "panel/VisibleError.h"

namespace {

// The length goes along because a string_view need not end in a zero byte.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The lowest byte is red, so 0x0000FF becomes "#FF0000". The buffer holds just the seven
// characters and the closing zero.
std::string HexColour(std::uint32_t bgr) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", bgr & 0xFF, bgr >> 8 & 0xFF, bgr >> 16 & 0xFF);
  return text;
}

class OptionsDialog : public QDialog {
 public:
  OptionsDialog(QWidget* parent, TWindowChoices& choices, std::function<void()> changed,
                std::function<std::string()> command)
      : QDialog(parent), choices_(choices), changed_(std::move(changed)),
        command_(std::move(command)) {
    setWindowTitle("Options");
    auto* form = new QFormLayout;

    // The lists come from the core's tables: a placement, a level mode or
    // a format added there is offered here too.
    placement_ = Named(new QComboBox, "placement");
    // The entries must stay in table order. Apply takes the combo's index as a row of
    // PlacementTable, and Show takes the placement variant's index as the combo's, so the rows and
    // the variant's alternatives have to agree too.
    for (const PlacementRow& row : PlacementTable)
      AddItem(placement_, row.name, row.summary, Q(row.name));
    form->addRow("&Placement:", placement_);

    auto* crop = new QHBoxLayout;
    crop_x_ = Named(new QSpinBox, "cropX");
    crop_y_ = Named(new QSpinBox, "cropY");
    for (QSpinBox* box : {crop_x_, crop_y_}) {
      box->setRange(0, MaxPictureSideValue());
      crop->addWidget(box);
    }
    crop->addStretch();
    form->addRow("Crop at x, y:", crop);

    auto* background = new QHBoxLayout;
    background_ = Named(new QCheckBox("&Background"), "background");
    colour_ = Named(new QLineEdit, "backgroundColour");
    colour_->setPlaceholderText("#RRGGBB or " + Q(NamedColourList(" or ")));
    colour_->setText("black");
    background->addWidget(background_);
    background->addWidget(colour_, 1);
    form->addRow("Outside and under alpha:", background);

    levels_ = Named(new QComboBox, "levels");
    // Tied to its table by position as well: Show selects by levels.Index() and Apply builds a
    // LevelMode from the entry's index.
    for (const LevelModeRow& row : LevelModeTable)
      AddItem(levels_, row.name, row.summary, Q(row.name));
    form->addRow("&Levels:", levels_);

    auto* viewing = new QHBoxLayout;
    viewing_ = Named(new QCheckBox("&Viewing distance"), "viewing");
    distance_ = Named(new QDoubleSpinBox, "distance");
    // The decimals come before the range and the value, since the spin box rounds both to them.
    // The ranges bound each number alone; a pair within them can still be refused by SetViewing.
    distance_->setDecimals(1);
    distance_->setRange(1, 1000);
    distance_->setSuffix(" cm");
    distance_->setValue(DefaultViewingDistanceCm);
    pitch_ = Named(new QDoubleSpinBox, "pitch");
    pitch_->setDecimals(2);
    pitch_->setRange(0.01, 10);
    pitch_->setSingleStep(0.01);
    pitch_->setSuffix(" mm");
    pitch_->setValue(DefaultPixelPitchMm);
    viewing->addWidget(viewing_);
    viewing->addWidget(distance_);
    viewing->addWidget(new QLabel("pixel pitch"));
    viewing->addWidget(pitch_);
    viewing->addStretch();
    form->addRow("For the eye (diffusion, best):", viewing);

    format_ = Named(new QComboBox, "format");
    // Here the enum's value travels as the entry's data and is looked up again by findData, so the
    // order of the rows does not matter.
    for (const PanelFormatRow& row : PanelFormatTable)
      AddItem(format_, row.name, row.summary, static_cast<int>(row.format));
    form->addRow("&Output:", format_);

    name_ = Named(new QLineEdit, "name");
    name_->setPlaceholderText("from the source's name");
    form->addRow("Array &name (C):", name_);
    header_ = Named(new QCheckBox("Also write STEM.&h beside the target"), "header");
    form->addRow("Header (C):", header_);
    auto* firmware = new QHBoxLayout;
    progmem_ = Named(new QCheckBox("P&ROGMEM"), "progmem");
    progmem_->setToolTip("the data in program memory on AVR and ESP8266");
    align_ = Named(new QComboBox, "align");
    // Stored as unsigned, as Align is, so that findData in Show matches it. The entries after it
    // double: 1, 2, 4 and on up to PanelMaxAlign.
    align_->addItem("no alignment", 0u);
    for (unsigned n = 1; n <= PanelMaxAlign; n *= 2)
      align_->addItem("aligned to " + QString::number(n), n);
    static_ = Named(new QCheckBox("&static, to be #included"), "static");
    firmware->addWidget(progmem_);
    firmware->addWidget(align_);
    firmware->addWidget(static_);
    firmware->addStretch();
    form->addRow("Firmware (C):", firmware);

    problem_ = Named(new QLabel, "problem");
    problem_->setWordWrap(true);
    QPalette red = problem_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    problem_->setPalette(red);

    command_line_ = Named(new QLineEdit, "commandLine");
    command_line_->setReadOnly(true);
    command_line_->setMinimumWidth(420);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The reset role neither accepts nor rejects, so the dialog stays open after a click.
    auto* defaults = buttons->addButton("&Defaults", QDialogButtonBox::ResetRole);
    defaults->setObjectName("defaults");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, [this] {
      choices_ = TWindowChoices{};
      // Show leaves the colour's text alone when no background is chosen, so it has to be put back
      // here.
      colour_->setText("black");
      Show();
      changed_();
      Show();
    });

    // Controls made without a parent become children of the dialog through this layout, which is
    // why nothing here deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(new QLabel("The same on the command line:"));
    layout->addWidget(command_line_);
    layout->addWidget(buttons);

    // The controls are filled before they are connected, so opening the dialog neither applies nor
    // reports a change.
    Show();
    const auto apply = [this] { Apply(); };
    connect(placement_, &QComboBox::currentIndexChanged, this, apply);
    connect(crop_x_, &QSpinBox::valueChanged, this, apply);
    connect(crop_y_, &QSpinBox::valueChanged, this, apply);
    connect(background_, &QCheckBox::toggled, this, apply);
    // textEdited comes from typing only, not from setText, so the colour that Show or Defaults
    // writes does not call Apply.
    connect(colour_, &QLineEdit::textEdited, this, apply);
    connect(levels_, &QComboBox::currentIndexChanged, this, apply);
    connect(viewing_, &QCheckBox::toggled, this, apply);
    connect(distance_, &QDoubleSpinBox::valueChanged, this, apply);
    connect(pitch_, &QDoubleSpinBox::valueChanged, this, apply);
    connect(format_, &QComboBox::currentIndexChanged, this, apply);
    connect(name_, &QLineEdit::textEdited, this, apply);
    connect(header_, &QCheckBox::toggled, this, apply);
    connect(progmem_, &QCheckBox::toggled, this, apply);
    connect(align_, &QComboBox::currentIndexChanged, this, apply);
    connect(static_, &QCheckBox::toggled, this, apply);
  }

 private:
  template <class W>
  static W* Named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
  }

  // The last column or row of a picture with the longest side allowed: offsets count from 0.
  static int MaxPictureSideValue() { return static_cast<int>(limit::PictureSide - 1); }

  // An entry by the name the command line gives it, its summary as a tip.
  static void AddItem(QComboBox* box, std::string_view name, std::string_view summary,
                      const QVariant& data) {
    box->addItem(Q(name), data);
    box->setItemData(box->count() - 1, Q(summary), Qt::ToolTipRole);
  }

  // The controls as the choices are.
  void Show() {
    // Held until Show returns. Without them the first setter that changes a control would run
    // Apply, which would read the controls not yet filled and write their old values over the
    // choices.
    const QSignalBlocker blocks[] = {QSignalBlocker(placement_), QSignalBlocker(crop_x_),
                                     QSignalBlocker(crop_y_),    QSignalBlocker(background_),
                                     QSignalBlocker(levels_),    QSignalBlocker(format_),
                                     QSignalBlocker(header_),    QSignalBlocker(name_),
                                     QSignalBlocker(viewing_),   QSignalBlocker(distance_),
                                     QSignalBlocker(pitch_),     QSignalBlocker(progmem_),
                                     QSignalBlocker(align_),     QSignalBlocker(static_)};
    const PanelOptions& panel = choices_.Panel;
    placement_->setCurrentIndex(static_cast<int>(panel.prepare.placement.index()));
    const Crop* crop = std::get_if<Crop>(&panel.prepare.placement);
    crop_x_->setValue(crop ? crop->x : 0);
    crop_y_->setValue(crop ? crop->y : 0);
    background_->setChecked(panel.prepare.background.has_value());
    // A text that already means this colour stays as typed: "black" is not turned into "#000000".
    // A text that does not parse gives none, which differs from the colour, and is replaced.
    if (panel.prepare.background &&
        ParseColourOr(colour_->text()) != panel.prepare.background)
      colour_->setText(Q(HexColour(*panel.prepare.background)));
    levels_->setCurrentIndex(static_cast<int>(panel.levels.Index()));
    viewing_->setChecked(choices_.DistanceCm || choices_.PitchMm);
    // A value not chosen leaves its box as it is, so the last number is there when the box is
    // ticked again.
    if (choices_.DistanceCm) distance_->setValue(*choices_.DistanceCm);
    if (choices_.PitchMm) pitch_->setValue(*choices_.PitchMm);
    format_->setCurrentIndex(format_->findData(static_cast<int>(choices_.Format)));
    name_->setText(Q(choices_.Name));
    header_->setChecked(choices_.Header);
    progmem_->setChecked(choices_.Progmem);
    align_->setCurrentIndex(align_->findData(choices_.Align));
    static_->setChecked(choices_.Static);
    // Comes after the ticks are set, because it reads two of them.
    Enable();
    command_line_->setText(Q(command_()));
  }

  // Placement and format are read from the choices, so Apply must store them first. Background and
  // viewing go by the tick instead: a refused colour may leave no background chosen, and its field
  // must stay open to be corrected.
  void Enable() {
    const bool crop = std::holds_alternative<Crop>(choices_.Panel.prepare.placement);
    crop_x_->setEnabled(crop);
    crop_y_->setEnabled(crop);
    colour_->setEnabled(background_->isChecked());
    distance_->setEnabled(viewing_->isChecked());
    pitch_->setEnabled(viewing_->isChecked());
    const bool c = choices_.Format == PanelFormat::C;
    for (QWidget* w : std::initializer_list<QWidget*>{name_, header_, progmem_, align_, static_})
      w->setEnabled(c);
  }

  static std::optional<std::uint32_t> ParseColourOr(const QString& text) {
    try {
      return ParseColour(text.trimmed().toStdString());
    } catch (const PrepareOptionError&) {
      return std::nullopt;
    }
  }

  // The choices as the controls are; a value that is no option's is shown
  // as the command line would refuse it and leaves the choice as it was.
  void Apply() {
    // Changes gather in a copy, so whatever is refused below keeps its earlier value while the
    // rest is still taken.
    TWindowChoices next = choices_;
    QStringList problems;  // each said, one a line
    const PlacementRow& row = PlacementTable[static_cast<std::size_t>(placement_->currentIndex())];
    try {
      // A placement that takes a value takes the crop's offset.
      const std::string value = row.value.empty() ? std::string()
                                                  : std::to_string(crop_x_->value()) + "," +
                                                        std::to_string(crop_y_->value());
      // With 10 and 20 in the boxes, a placement that takes a value gets "10,20". If make throws,
      // nothing is assigned and the earlier placement stays.
      next.Panel.prepare.placement = row.make(value);
    } catch (const PrepareOptionError& e) {
      problems << e.what();
    }
    next.Panel.prepare.background.reset();
    if (background_->isChecked()) {
      try {
        next.Panel.prepare.background = ParseColour(colour_->text().trimmed().toStdString());
      } catch (const PrepareOptionError& e) {
        problems << e.what();
        // Unlike the placement, the background was cleared above, so the earlier one has to be put
        // back by hand.
        next.Panel.prepare.background = choices_.Panel.prepare.background;
      }
    }
    next.Panel.levels = LevelMode(static_cast<std::size_t>(levels_->currentIndex()));
    try {
      if (viewing_->isChecked())
        next.SetViewing(distance_->value(), pitch_->value());
      else
        next.SetViewing(std::nullopt, std::nullopt);
    } catch (const PrepareOptionError& e) {
      problems << e.what();
    }
    next.Format = static_cast<PanelFormat>(format_->currentData().toInt());
    // The C options are stored for the other formats too, so they are still there when C is picked
    // again.
    next.Progmem = progmem_->isChecked();
    next.Align = align_->currentData().toUInt();
    next.Header = header_->isChecked();
    next.Static = static_->isChecked();
    if (next.Header && next.Static) {
      // As the command line refuses the two together; the last one
      // ticked is not taken.
      problems << Q(Sentence<Refusal::StaticWithHeader>());
      // Both go back to the earlier pair: with the header chosen and static newly ticked, true and
      // true become true and false. The tick itself stays, so the message returns until one of the
      // two is cleared.
      next.Header = choices_.Header;
      next.Static = choices_.Static;
    }
    const std::string name = name_->text().trimmed().toStdString();
    // An empty name is valid and means the one made from the source. A refused name leaves the
    // earlier one in place.
    if (name.empty() || PanelNameProblem(name).empty()) {
      next.Name = name;
    } else {
      problems << "--name " + name_->text().trimmed() + " " + Q(PanelNameProblem(name));
    }
    problem_->setText(problems.join('\n'));
    // Stored before the calls below, since Enable reads it and the caller's two functions see the
    // same object.
    choices_ = next;
    Enable();
    command_line_->setText(Q(command_()));
    // This runs inside a Qt signal, so the function should not let an exception out; the form's
    // own catches and shows it.
    changed_();
  }

  // The caller's object, not a copy: it must outlive the dialog.
  TWindowChoices& choices_;
  std::function<void()> changed_;
  std::function<std::string()> command_;
  QComboBox *placement_, *levels_, *format_;
  QSpinBox *crop_x_, *crop_y_;
  QDoubleSpinBox *distance_, *pitch_;
  QCheckBox *background_, *header_, *viewing_, *progmem_, *static_;
  QComboBox* align_;
  QLineEdit *colour_, *name_, *command_line_;
  QLabel* problem_;
};

}  // namespace

void ShowOptionsDialog(QWidget* Parent, TWindowChoices& Choices,
                       const std::function<void()>& Changed,
                       const std::function<std::string()>& Command, const QRect& Keep) {
  OptionsDialog dialog(Parent, Choices, Changed, Command);
  // Without an area to keep visible, or a parent on a screen, the position is left to Qt.
  if (!Keep.isEmpty() && Parent && Parent->screen()) {
    // Where it hides least of what it changes: beside the window, over it
    // or below, within the screen.
    dialog.adjustSize();
    const QRect screen = Parent->screen()->availableGeometry();
    const QRect window = Parent->frameGeometry();
    // Cut to the screen's size so that the upper bounds of the clamps below do not fall under the
    // lower ones, which std::clamp requires.
    const QSize size = dialog.frameGeometry().size().boundedTo(screen.size());
    // In order of preference. QRect's right() is the last column inside: a window at 100 that is
    // 300 wide ends at 399, so the dialog starts at 400.
    const QPoint tries[] = {{window.right() + 1, window.top()},
                            {window.left() - size.width(), window.top()},
                            {window.left(), window.bottom() + 1},
                            {window.left(), window.top() - size.height()},
                            {screen.left(), screen.bottom() - size.height()},
                            {screen.right() - size.width(), screen.bottom() - size.height()},
                            {screen.left(), screen.top()},
                            {screen.right() - size.width(), screen.top()}};
    QPoint best;
    long least = -1;
    for (QPoint at : tries) {
      // On a screen from 0 to 1919, a dialog 500 wide can start at 1420 at most and then ends on
      // 1919.
      at.setX(std::clamp(at.x(), screen.left(), screen.right() - size.width() + 1));
      at.setY(std::clamp(at.y(), screen.top(), screen.bottom() - size.height() + 1));
      const QRect hidden = QRect(at, size).intersected(Keep);
      const long area = hidden.isEmpty() ? 0 : long{hidden.width()} * hidden.height();
      // The first position is taken whatever it hides, as least is still -1. After that only a
      // smaller area wins, so a tie keeps the earlier one.
      if (least < 0 || area < least) {
        least = area;
        best = at;
      }
    }
    dialog.move(best);
  }
  // Blocks until the dialog is closed, which keeps the references it holds valid. The result is
  // not needed, as the changes are already made.
  dialog.exec();
}
