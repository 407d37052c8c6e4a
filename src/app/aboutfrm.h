#pragma once

#include "app/tooldialog.h"
#include "ui_aboutfrm.h"

namespace satchelry {

class Application;
class GuiService;

// Opens the program's web site in the player's browser; where none starts, says so with the
// address, to copy.
void OpenWebSite(GuiService& gui, QWidget* owner);

// Who made the program, and the link to its web site.
class Taboutfrm : public ToolDialog, public Ui::Taboutfrm {
  Q_OBJECT

 public:
  explicit Taboutfrm(Application& app);

  static const QColor kLinkBlue;
  static const QColor kLinkRed;

 public slots:
  void Button1Click();
  void Button2Click();
  void Label6Click();
  void Label6MouseMove();
  void GroupBox1MouseMove();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetLinkColour(const QColor& colour);

  Application& app_;
};

}  // namespace satchelry
