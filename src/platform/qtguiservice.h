#pragma once

#include "platform/guiservice.h"

class QMessageBox;
class QString;

namespace satchelry {

// The width a window needs for its title bar to show `title` whole: the title in the bold
// face title bars use, and room for the bar's icon and its three buttons.
int TitleBarWidth(const QString& title);

// Keeps a message box at least as wide as its title bar needs: a short message would
// otherwise give a box whose title the window manager cuts ("Sa...lry").
void WidenForTitle(QMessageBox& box);

class QtGuiService : public GuiService {
 public:
  void Message(QWidget* owner, const QString& text) override;
  bool Confirm(QWidget* owner, const QString& text, const QString& title, unsigned flags) override;
  std::optional<QString> OpenFile(QWidget* owner, const FileDialogRequest& request) override;
  std::optional<QString> SaveFile(QWidget* owner, const FileDialogRequest& request) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const FileDialogRequest& request) override;
  int ShowModal(QDialog* dialog) override;
  bool OpenAddress(const QString& address) override;
};

}  // namespace satchelry
