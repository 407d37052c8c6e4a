#pragma once

#include "platform/guiservice.h"

namespace satchelry {

class QtGuiService : public GuiService {
 public:
  void Message(QWidget* owner, const QString& text) override;
  bool Confirm(QWidget* owner, const QString& text, const QString& title,
               unsigned flags) override;
  std::optional<QString> OpenFile(QWidget* owner, const FileDialogRequest& request) override;
  std::optional<QString> SaveFile(QWidget* owner, const FileDialogRequest& request) override;
  int ShowModal(QDialog* dialog) override;
  void OpenAddress(const QString& address) override;
};

}  // namespace satchelry
