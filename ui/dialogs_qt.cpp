#include "ui/dialogs_qt.h"

#include <QDialog>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialog_text.h"
#include "ui/forms.h"
#include "ui/layout.h"

namespace veltrask::ui {
namespace {

void ClearButtonIcons(QWidget* dialog) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) button->setIcon(QIcon());
}

// A zero-width space after each path separator inside a path: Qt wraps a
// label's lines there when a path is wider than the box, not in the middle
// of a name (a QMessageBox wider than the screen allows wraps anywhere).
QString Wrappable(const std::string& text) {
  return QString::fromStdString(BreakAfterSeparators(text, "\u200b"));
}

// While a dialog with Wrappable text is open: a text copied from it (Ctrl+C in
// a message box, the label's own copy) goes to the clipboard without the
// zero-width spaces, so a path pasted elsewhere is the path.
class CopiesWithoutBreaks {
 public:
  CopiesWithoutBreaks() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    connection_ = QObject::connect(clipboard, &QClipboard::dataChanged, [clipboard] {
      const QString text = clipboard->text();
      if (text.contains(QChar(0x200b))) clipboard->setText(QString(text).remove(QChar(0x200b)));
    });
  }
  ~CopiesWithoutBreaks() { QObject::disconnect(connection_); }
  CopiesWithoutBreaks(const CopiesWithoutBreaks&) = delete;
  CopiesWithoutBreaks& operator=(const CopiesWithoutBreaks&) = delete;

 private:
  QMetaObject::Connection connection_;
};

// The screen's area for windows where `parent` is (the primary screen's
// without one).
QRect AvailableArea(QWidget* parent) {
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

void ShowMessageBox(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kWindowTitle), Wrappable(text),
                  QMessageBox::Ok, parent);
  ClearButtonIcons(&box);
  const CopiesWithoutBreaks copies;
  box.exec();
}

bool AskYesNoBox(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kWindowTitle), Wrappable(text),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  ClearButtonIcons(&box);
  const CopiesWithoutBreaks copies;
  return box.exec() == QMessageBox::Yes;
}

// Qt's own picker (no desktop's dialog on the platform) has a path field:
// a hidden folder is reached by typing its path.
std::optional<std::string> PickFolderDialog(QWidget* parent, const std::string& requested) {
  const std::string start = PickerStartFolder(
      requested,
      [](const std::string& folder) { return QFileInfo(QString::fromStdString(folder)).isDir(); },
      QDir::homePath().toStdString());
  const QString chosen = QFileDialog::getExistingDirectory(
      parent, QString::fromUtf8(kPickFolderTitle), QString::fromStdString(start));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::optional<int> ChooseLineDialog(QWidget* parent, const std::string& text,
                                    const std::vector<std::string>& lines) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QString::fromUtf8(kWindowTitle));
  // No wider than the screen's free area: the text wraps (at separators in
  // a path), and the rest of a longer line is reached with the list's
  // horizontal scroll bar.
  const QRect area = AvailableArea(parent);
  dialog.setMaximumSize(area.size());
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(Wrappable(text), &dialog);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* list = new QListWidget(&dialog);
  for (const std::string& line : lines) list->addItem(QString::fromStdString(line));
  list->setCurrentRow(0);
  const QMargins margins = layout->contentsMargins();
  // The window's frame, which the window manager adds, is not known yet.
  const int widest = area.width() - margins.left() - margins.right() - 32;
  const int needed = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24;
  list->setMinimumWidth(std::min(needed, widest));
  label->setMinimumWidth(std::min(needed, widest));
  const int rows = std::min<int>(static_cast<int>(lines.size()), 8);
  const int scroll_bar = needed > widest ? list->horizontalScrollBar()->sizeHint().height() : 0;
  list->setFixedHeight(rows * list->sizeHintForRow(0) + 2 * list->frameWidth() + 4 + scroll_bar);
  layout->addWidget(list);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  ClearButtonIcons(&dialog);
  list->setFocus();
  const CopiesWithoutBreaks copies;
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return list->currentRow();
}

}  // namespace veltrask::ui
