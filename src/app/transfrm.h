#pragma once

#include "app/tooldialog.h"
#include "ui_transfrm.h"

namespace satchelry {

class Application;

// Copies one character's item list over another's. The two paths stay between showings, and
// the window stays open after a transfer.
class Ttransfrm : public ToolDialog, public Ui::Ttransfrm {
  Q_OBJECT

 public:
  explicit Ttransfrm(Application& app);

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 private:
  Application& app_;
};

}  // namespace satchelry
