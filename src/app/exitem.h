#pragma once

#include "app/tooldialog.h"
#include "ui_exitem.h"

namespace satchelry {

class Application;

// The extract window: the item's name and where its item file goes. `sdir` keeps the last
// destination from one extraction to the next.
class Texitem : public ToolDialog, public Ui::Texitem {
  Q_OBJECT

 public:
  explicit Texitem(Application& app);

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();

 private:
  Application& app_;
  QString replaceConfirmed_;  // the path whose replacing the Browse dialog confirmed
};

}  // namespace satchelry
