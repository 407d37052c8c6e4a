#include "platform/qtguiservice.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace satchelry {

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

void QtGuiService::Message(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                  owner);
  // Messages quote names and paths from files: never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtGuiService::Confirm(QWidget* owner, const QString& text, const QString& title,
                           unsigned flags) {
  const auto icon = (flags & kIconWarning) == kIconWarning ? QMessageBox::Warning
                                                           : QMessageBox::Question;
  QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton((flags & kDefaultButtonNo) != 0 ? QMessageBox::No : QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

namespace {

std::optional<QString> RunFileDialog(QWidget* owner, const FileDialogRequest& request,
                                     QFileDialog::AcceptMode mode) {
  QFileDialog dialog(owner, request.title);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilter(QtNameFilter(request.filter));
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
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

int QtGuiService::ShowModal(QDialog* dialog) { return dialog->exec(); }

void QtGuiService::OpenAddress(const QString& address) {
  QDesktopServices::openUrl(QUrl(address));
}

}  // namespace satchelry
