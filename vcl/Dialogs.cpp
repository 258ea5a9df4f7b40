#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <memory>

#include "FormReader.h"
#include "NoSettings.h"

namespace {

// "Bitmap File (*.bmp)|*.bmp" becomes Qt's "Bitmap File (*.bmp)": Qt takes
// the patterns from the last parentheses of each entry, so a description
// that already ends with its patterns is used as it is.
QStringList NameFilters(const String& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString patterns = parts[i + 1].trimmed().replace(';', ' ');
    const QString suffix = " (" + patterns + ")";
    result << (description.endsWith(suffix) ? description
                                            : description + suffix);
  }
  return result;
}

// Qt's dialog opens with columns of fixed widths, which cut off a size or
// a file type ("78....KiB", "Win...age"). Size, type and date take what
// their texts need, the name all the rest, in a dialog wide enough for a
// name beside them, as far as the screen allows.
void ReadableColumns(QFileDialog& dialog) {
  if (auto* view = dialog.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < header->count(); ++c)
      header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  QSize size = dialog.sizeHint().expandedTo(QSize(760, 460));
  if (const QScreen* screen = dialog.screen())
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  dialog.resize(size);
}

// Qt's dialog reads the user's saved dialog state when its widgets are made
// (here, when it is told not to be the native one) and saves its own when
// it is destroyed: both happen inside a NoSettingsScope.
class StatelessFileDialog {
 public:
  explicit StatelessFileDialog(QWidget* parent) {
    vcl::NoSettingsScope scope;
    dialog_ = std::make_unique<QFileDialog>(parent);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
  }
  ~StatelessFileDialog() {
    vcl::NoSettingsScope scope;
    dialog_.reset();
  }
  StatelessFileDialog(const StatelessFileDialog&) = delete;
  StatelessFileDialog& operator=(const StatelessFileDialog&) = delete;
  QFileDialog& operator*() { return *dialog_; }

 private:
  std::unique_ptr<QFileDialog> dialog_;
};

}  // namespace

bool TOpenDialog::Execute() { return Run(false); }
bool TSaveDialog::Execute() { return Run(true); }

bool TOpenDialog::Run(bool saving) {
  // Qt's own dialog behaves the same on every desktop and can be driven by
  // the tests; the choice of the desktop's native one would change both.
  StatelessFileDialog made(QApplication::activeWindow());
  QFileDialog& dialog = *made;
  if (saving) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  ReadableColumns(dialog);
  const QStringList filters = NameFilters(filter_);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!file_name_.empty()) dialog.selectFile(QString::fromStdString(file_name_));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  file_name_ = chosen.front().toStdString();
  return true;
}

bool TOpenDialog::ReadProperty(const String& PropName, const TFormValue& Value,
                               TReader& Reader) {
  if (PropName == "Filter") return SetFilter(Reader.Text(Value)), true;
  if (PropName == "FileName") return SetFileName(Reader.Text(Value)), true;
  // Where the designer placed the icon of a dialog; nothing at run time.
  if (PropName == "Left" || PropName == "Top")
    return Reader.Integer(Value), true;
  return TCommonDialog::ReadProperty(PropName, Value, Reader);
}
