/*
 * Plays the user's part in GUI tests: a call is first recorded in `shown`, then answered from what
 * the test set up beforehand. The three file dialogs draw on one queue through NextPath, so its
 * entries must follow the order of the dialogs, whatever their kind. Confirm and ShowModal have
 * queues of their own, and an entry is removed once used.
 */
#include "support/scriptedguiservice.h"

#include <QCoreApplication>
#include <QDialog>

namespace satchelry {

QStringList ScriptedGuiService::Messages() const {
  QStringList texts;
  for (const Shown& entry : shown) {
    if (entry.kind == "message") texts << entry.text;
  }
  return texts;
}

void ScriptedGuiService::Message(QWidget* owner, const QString& text) {
  shown.push_back({.kind = "message",
                   .title = QCoreApplication::applicationName(),
                   .text = text,
                   .owner = owner});
}

bool ScriptedGuiService::Confirm(QWidget* owner, const QString& text, const QString& title,
                                 unsigned flags) {
  shown.push_back(
      {.kind = "confirm", .title = title, .text = text, .flags = flags, .owner = owner});
  // The question is already recorded here, so a test can still find one it did not script.
  if (answers.empty()) return false;
  const bool yes = answers.front();
  answers.pop_front();
  return yes;
}

// A scripted cancel and an empty queue both give nullopt, but the cancel uses up its entry: with
// {nullopt, "a"} the first dialog is cancelled and the second gets "a". The path is copied out
// before pop_front destroys it.
std::optional<QString> ScriptedGuiService::NextPath() {
  if (paths.empty()) return std::nullopt;
  const bool chosen = paths.front().has_value();
  const QString path = paths.front().value_or(QString());
  paths.pop_front();
  if (!chosen) return std::nullopt;
  return path;
}

std::optional<QString> ScriptedGuiService::OpenFile(QWidget* owner,
                                                    const FileDialogRequest& request) {
  shown.push_back({.kind = "open", .title = request.title, .request = request, .owner = owner});
  return NextPath();
}

std::optional<QString> ScriptedGuiService::ChooseFolder(QWidget* owner,
                                                        const FileDialogRequest& request) {
  shown.push_back({.kind = "folder", .title = request.title, .request = request, .owner = owner});
  return NextPath();
}

std::optional<QString> ScriptedGuiService::SaveFile(QWidget* owner,
                                                    const FileDialogRequest& request) {
  shown.push_back({.kind = "save", .title = request.title, .request = request, .owner = owner});
  return NextPath();
}

int ScriptedGuiService::ShowModal(QDialog* dialog) {
  shown.push_back({.kind = "modal", .title = dialog->windowTitle()});
  // Clears a result left from an earlier showing; a window closed without an answer then returns
  // 0.
  dialog->setResult(0);
  dialog->show();
  QCoreApplication::processEvents();
  if (!whileShown.empty()) {
    // Taken off the queue before it runs, so a player that opens a further modal window gets the
    // next entry there.
    auto player = std::move(whileShown.front());
    whileShown.pop_front();
    player(dialog);
  }
  // A player that accepted or rejected the dialog has hidden it already; hiding it here sets no
  // result.
  if (dialog->isVisible()) dialog->hide();
  return dialog->result();
}

bool ScriptedGuiService::OpenAddress(const QString& address) {
  shown.push_back({.kind = "address", .text = address});
  return addressOpens;
}

}  // namespace satchelry
