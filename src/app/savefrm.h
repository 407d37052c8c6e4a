#pragma once

#include "app/tooldialog.h"
#include "ui_savefrm.h"

namespace satchelry {

class Application;

// The save window: showing it saves the character, before it takes any input, and then
// says how that went.
class Tsavefrm : public ToolDialog, public Ui::Tsavefrm {
  Q_OBJECT

 public:
  explicit Tsavefrm(Application& app);

 public slots:
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow

 private:
  Application& app_;
};

}  // namespace satchelry
