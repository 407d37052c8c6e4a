#pragma once

#include "app/tooldialog.h"
#include "ui_discfrm.h"

namespace satchelry {

// The alpha release's warning: make a backup first.
class Tdiscfrm : public ToolDialog, public Ui::Tdiscfrm {
  Q_OBJECT

 public:
  Tdiscfrm();

 public slots:
  void Button1Click();
};

}  // namespace satchelry
