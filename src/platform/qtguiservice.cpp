/*
 * Shows the application's message boxes and file dialogs and turns each answer into a plain value.
 * The boxes and file dialogs are built on the stack with the caller's widget as parent and block
 * in exec() until the user closes them. Opening and saving share one helper that differs only by
 * mode, while choosing a folder sets up its own dialog. A cancelled dialog comes back as an empty
 * optional, so callers need not know Qt's result codes.
 */
#include "platform/qtguiservice.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>
#include <QUrl>

namespace satchelry {

// Turns description and pattern pairs into Qt's list: "Text (*.txt)|*.txt|All|*" splits into four
// parts and gives "Text (*.txt);;All (*)". A last part without a partner is dropped, so an empty
// filter gives an empty string.
QString QtNameFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString pattern = parts[i + 1];
    // Qt reads the patterns from the parentheses at the end of the description.
    filters << (description.endsWith("(" + pattern + ")") ? description
                                                          : description + " (" + pattern + ")");
  }
  return filters.join(";;");
}

int TitleBarWidth(const QString& title) {
  QFont bold = QGuiApplication::font();
  bold.setBold(true);
  constexpr int kIconAndButtons = 128;
  return QFontMetrics(bold).horizontalAdvance(title) + kIconAndButtons;
}

// Must run after the title is set and before exec(), as it measures the title once. A box whose
// layout is not a grid is left alone.
void WidenForTitle(QMessageBox& box) {
  // A message box sizes itself to its text when shown; a spacer across its grid is the one
  // floor it keeps.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
  // The spacer lies inside the margins, so they come off its width: a 328 pixel title bar with
  // margins of 11 on each side needs a spacer of 306. It goes in a new last row across all columns
  // with no height, and the grid takes ownership of it.
  grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()) - margins, 0, QSizePolicy::Minimum,
                                QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

void QtGuiService::Message(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                  owner);
  // Messages quote names and paths from files: never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // a path or an address can be copied
  WidenForTitle(box);
  box.exec();
}

bool QtGuiService::Confirm(QWidget* owner, const QString& text, const QString& title,
                           unsigned flags) {
  // Compared with the whole mask, so a flag that shares only some of its bits does not bring up
  // the warning icon.
  const auto icon =
      (flags & kIconWarning) == kIconWarning ? QMessageBox::Warning : QMessageBox::Question;
  QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton((flags & kDefaultButtonNo) != 0 ? QMessageBox::No : QMessageBox::Yes);
  WidenForTitle(box);
  // Only a Yes confirms; closing the box in another way counts as a refusal.
  return box.exec() == QMessageBox::Yes;
}

namespace {

std::optional<QString> RunFileDialog(QWidget* owner, const FileDialogRequest& request,
                                     QFileDialog::AcceptMode mode) {
  QFileDialog dialog(owner, request.title);
  dialog.setAcceptMode(mode);
  // Saving must accept a name that does not exist yet, while opening insists on a file that does.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilter(QtNameFilter(request.filter));
  dialog.setDefaultSuffix(request.defaultSuffix);
  // Qt's option is the negative one, hence the inversion: promptOverwrite true leaves Qt's own
  // question on.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
  // The start path names a file, so it is split: "/home/me/a.txt" opens "/home/me" with "a.txt"
  // filled in. The directory is set first because the bare name is looked up in it.
  if (!request.startPath.isEmpty()) {
    const QFileInfo start(request.startPath);
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace

std::optional<QString> QtGuiService::OpenFile(QWidget* owner, const FileDialogRequest& request) {
  return RunFileDialog(owner, request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtGuiService::SaveFile(QWidget* owner, const FileDialogRequest& request) {
  return RunFileDialog(owner, request, QFileDialog::AcceptSave);
}

// Here the start path is itself the folder to show, so it is not split as for files. Of the
// request, only the title and start path are used.
std::optional<QString> QtGuiService::ChooseFolder(QWidget* owner,
                                                  const FileDialogRequest& request) {
  QFileDialog dialog(owner, request.title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!request.startPath.isEmpty()) dialog.setDirectory(request.startPath);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

// Blocks until the dialog closes and gives its result code; the dialog is not deleted here and
// stays the caller's.
int QtGuiService::ShowModal(QDialog* dialog) { return dialog->exec(); }

// True means that the desktop took the request, not that the page has loaded.
bool QtGuiService::OpenAddress(const QString& address) {
  return QDesktopServices::openUrl(QUrl(address));
}

}  // namespace satchelry
