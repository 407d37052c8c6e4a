#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "platform/guiservice.h"

namespace satchelry {

// Answers every dialog from a script and records what was shown. When the script runs out,
// confirmations answer No, file dialogs are cancelled and windows are closed at once.
class ScriptedGuiService : public GuiService {
 public:
  struct Shown {
    QString kind{};  // "message", "confirm", "open", "save", "folder", "modal" or "address"
    QString title{};
    QString text{};
    unsigned flags = 0;
    FileDialogRequest request{};
    QWidget* owner = nullptr;
  };

  std::deque<bool> answers;                  // for Confirm, in order
  std::deque<std::optional<QString>> paths;  // for OpenFile, SaveFile and ChooseFolder, in order
  // Run while a window is shown modally, in place of the player; the window is closed after.
  std::deque<std::function<void(QDialog*)>> whileShown;
  std::vector<Shown> shown;
  bool addressOpens = true;  // what OpenAddress answers: whether a browser started

  // The texts of the messages shown so far, in order.
  QStringList Messages() const;

  void Message(QWidget* owner, const QString& text) override;
  bool Confirm(QWidget* owner, const QString& text, const QString& title, unsigned flags) override;
  std::optional<QString> OpenFile(QWidget* owner, const FileDialogRequest& request) override;
  std::optional<QString> SaveFile(QWidget* owner, const FileDialogRequest& request) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const FileDialogRequest& request) override;
  int ShowModal(QDialog* dialog) override;
  bool OpenAddress(const QString& address) override;

 private:
  std::optional<QString> NextPath();
};

}  // namespace satchelry
