#include "ui/dialogs_qt.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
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
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialog_text.h"
#include "ui/forms.h"
#include "ui/layout.h"

namespace veltrask::ui {
namespace {

// Finds buttons at any depth below the dialog, so it reaches those inside a button box; buttons
// added later keep their icons.
void ClearButtonIcons(QWidget* dialog) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) button->setIcon(QIcon());
}

// The screen's area for windows where `parent` is (the primary screen's
// without one).
QRect AvailableArea(QWidget* parent) {
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A zero-width space after each path separator inside a long path: Qt wraps
// a label's lines there when a path is wider than the box, not in the middle
// of a name (a QMessageBox wider than the screen allows wraps anywhere). A
// path narrower than a quarter of the screen gets none: it moves to the next
// line whole, as a word does.
QString Wrappable(QWidget* parent, const std::string& text) {
  (void)parent;
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  return QString::fromStdString(BreakAfterSeparators(
      text, "\u200b", AvailableArea(parent).width() / 4,
      [&](std::string_view piece) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
      }));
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

// A message box no higher than the screen's free area. Qt makes one at most
// half the screen wide (and 420 pixels), so a long text on a small or scaled
// screen (640x400 logical pixels at 200 % on a 1280x800 one) runs off its
// bottom: its text is given the width, up to the free area's, at which the
// box fits.
void FitMessageBox(QMessageBox& box, QWidget* parent) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label) return;
  const QRect area = AvailableArea(parent);
  const QStyle* style = box.style();
  const int margin = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box);
  QPushButton probe(QStringLiteral("OK"));
  // The box's own height besides its text: margins above, between and below,
  // and the row of buttons.
  const int chrome = 4 * margin + probe.sizeHint().height();
  const QFontMetrics metrics(label->font());
  const auto text_height = [&](int width) {
    return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, label->text())
        .height();
  };
  const int widest = area.width() - 4 * margin;
  int width = std::min(area.width() / 2, 420);
  if (text_height(width) + chrome <= area.height()) return;
  while (width < widest && text_height(width) + chrome > area.height()) {
    width = std::min(widest, width + 20);
  }
  label->setMinimumWidth(width);
}

}  // namespace

void ShowMessageBox(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kWindowTitle), Wrappable(parent, text),
                  QMessageBox::Ok, parent);
  ClearButtonIcons(&box);
  FitMessageBox(box, parent);
  const CopiesWithoutBreaks copies;
  box.exec();
}

bool AskYesNoBox(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kWindowTitle), Wrappable(parent, text),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  ClearButtonIcons(&box);
  FitMessageBox(box, parent);
  const CopiesWithoutBreaks copies;
  return box.exec() == QMessageBox::Yes;
}

// Qt's own picker, also where a desktop's would be used (a platform theme's,
// the portal's): only Qt's takes side-bar places. Hidden folders are shown,
// as the Wine prefixes and the launchers' folders mostly are (~/.wine,
// ~/.local/share/Steam).
std::optional<std::string> PickFolderDialog(QWidget* parent, const std::string& requested,
                                            const std::vector<std::string>& places) {
  const std::string start = PickerStartFolder(
      requested,
      [](const std::string& folder) { return QFileInfo(QString::fromStdString(folder)).isDir(); },
      QDir::homePath().toStdString());
  QFileDialog dialog(parent, QString::fromUtf8(kPickFolderTitle), QString::fromStdString(start));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFilter(dialog.filter() | QDir::Hidden);
  // The side bar keeps Qt's own places (the computer, the home folder) and
  // leaves out what is no folder.
  QList<QUrl> sidebar = dialog.sidebarUrls();
  for (const std::string& place : places) {
    const QString folder = QString::fromStdString(place);
    if (QFileInfo(folder).isDir()) sidebar.append(QUrl::fromLocalFile(folder));
  }
  dialog.setSidebarUrls(sidebar);
  // Qt's own picker opens at 624x412 logical pixels, higher than a 1280x800
  // screen at 200 %: no larger than the screen's free area.
  const QRect area = AvailableArea(parent);
  dialog.resize(dialog.sizeHint().boundedTo(area.size()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

namespace {

constexpr int kFullLine = Qt::UserRole;  // an item's line as it is

// Shows each item of `list` shortened in the middle (ShortenInMiddle) to the
// width its view has, each time that width changes; the item keeps the
// whole line as kFullLine and as its tooltip.
class ShortensLines : public QObject {
 public:
  explicit ShortensLines(QListWidget* list)
      : QObject(list), list_(list), viewport_(list->viewport()) {
    viewport_->installEventFilter(this);
  }

  // Compares pointers only: the viewport also has events while the list is
  // being destroyed, when the list is no longer one to call.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == viewport_) Shorten();
    return false;
  }

  void Shorten() {
    const QFontMetrics metrics(list_->font());
    // The item's text starts a focus frame's margin and a pixel in; the same
    // at its end.
    const int margin = list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_);
    const int width = list_->viewport()->width() - 2 * (margin + 1) - 2;
    for (int row = 0; row < list_->count(); ++row) {
      QListWidgetItem* item = list_->item(row);
      const std::string line = item->data(kFullLine).toString().toStdString();
      item->setText(QString::fromStdString(ShortenInMiddle(
          line, width,
          [&](std::string_view piece) {
            return metrics.horizontalAdvance(
                QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
          },
          "\u2026")));
    }
  }

 private:
  QListWidget* list_;
  QObject* viewport_;
};

}  // namespace

std::optional<int> ChooseLineDialog(QWidget* parent, const std::string& text,
                                    const std::vector<std::string>& lines) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QString::fromUtf8(kWindowTitle));
  // No wider than the screen's free area: the text wraps (at separators in
  // a long path), and a line wider than the list is shown shortened in the
  // middle, whole in its tooltip and, when it is the one selected, under the
  // list.
  const QRect area = AvailableArea(parent);
  dialog.setMaximumSize(area.size());
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(Wrappable(parent, text), &dialog);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* list = new QListWidget(&dialog);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const std::string& line : lines) {
    auto* item = new QListWidgetItem(QString::fromStdString(line), list);
    item->setData(kFullLine, QString::fromStdString(line));
    item->setToolTip(QString::fromStdString(line));
  }
  list->setCurrentRow(0);
  const QMargins margins = layout->contentsMargins();
  // The window's frame, which the window manager adds, is not known yet.
  const int widest = area.width() - margins.left() - margins.right() - 32;
  const int needed = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24;
  list->setMinimumWidth(std::min(needed, widest));
  label->setMinimumWidth(std::min(needed, widest));
  const int rows = std::min<int>(static_cast<int>(lines.size()), 8);
  list->setFixedHeight(rows * list->sizeHintForRow(0) + 2 * list->frameWidth() + 4);
  layout->addWidget(list);
  new ShortensLines(list);
  if (needed > widest) {
    // The selected line whole, wrapped at its separators; as high as the
    // highest line needs, so that the dialog keeps its size.
    auto* full = new QLabel(&dialog);
    full->setObjectName("fullLine");
    full->setWordWrap(true);
    full->setTextInteractionFlags(Qt::TextSelectableByMouse);
    full->setMinimumWidth(std::min(needed, widest));
    const QFontMetrics metrics(full->font());
    int high = 0;
    for (const std::string& line : lines) {
      const QRect box = metrics.boundingRect(QRect(0, 0, std::min(needed, widest), 10000),
                                             Qt::TextWordWrap, Wrappable(parent, line));
      high = std::max(high, box.height());
    }
    full->setFixedHeight(high);
    const auto show_selected = [full, list] {
      QListWidgetItem* item = list->currentItem();
      full->setText(item ? Wrappable(nullptr, item->data(kFullLine).toString().toStdString())
                         : QString());
    };
    QObject::connect(list, &QListWidget::currentRowChanged, full, show_selected);
    show_selected();
    layout->addWidget(full);
  }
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
