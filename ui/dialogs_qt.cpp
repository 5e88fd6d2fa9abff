/*
 * Runs the window's questions as modal Qt dialogs and turns each outcome into a plain value. Text
 * arrives as UTF-8 std::string and becomes QString on the way in; a chosen folder is converted
 * back. Dialogs built here live on the stack, so their child widgets go with them on return.
 * Button icons are cleared after the buttons exist and before exec shows them.
 */
#include "ui/dialogs_qt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/forms.h"
#include "ui/layout.h"

namespace veltrask::ui {
namespace {

// Finds buttons at any depth below the dialog, so it reaches those inside a button box; buttons
// added later keep their icons.
void ClearButtonIcons(QWidget* dialog) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) button->setIcon(QIcon());
}

}  // namespace

void ShowMessageBox(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kWindowTitle),
                  QString::fromStdString(text), QMessageBox::Ok, parent);
  ClearButtonIcons(&box);
  box.exec();
}

bool AskYesNoBox(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kWindowTitle),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  // Esc or closing the box counts as No, so only an explicit Yes returns true.
  box.setEscapeButton(QMessageBox::No);
  ClearButtonIcons(&box);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> PickFolderDialog(QWidget* parent, const std::string& start) {
  const QString chosen = QFileDialog::getExistingDirectory(
      parent, QString::fromUtf8(kPickFolderTitle), QString::fromStdString(start));
  // Qt reports a cancelled picker as an empty string.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::optional<int> ChooseLineDialog(QWidget* parent, const std::string& text,
                                    const std::vector<std::string>& lines) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QString::fromUtf8(kWindowTitle));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString::fromStdString(text), &dialog));
  auto* list = new QListWidget(&dialog);
  for (const std::string& line : lines) list->addItem(QString::fromStdString(line));
  list->setCurrentRow(0);
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24);
  // At most 8 rows are shown: 3 lines give 3 rows, 12 give 8 and the list scrolls.
  const int rows = std::min<int>(static_cast<int>(lines.size()), 8);
  list->setFixedHeight(rows * list->sizeHintForRow(0) + 2 * list->frameWidth() + 4);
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
  // With no lines there is no current row (-1), so even OK gives nullopt.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return list->currentRow();
}

}  // namespace veltrask::ui
