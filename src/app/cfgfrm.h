#pragma once

#include "app/tooldialog.h"
#include "ui_cfgfrm.h"

namespace satchelry {

class Application;

// The configuration dialog. Its check boxes and the number of versions kept are the
// program's settings; they are not stored, and start ticked (and at 100) at every run.
class Tcfgfrm : public ToolDialog, public Ui::Tcfgfrm {
  Q_OBJECT

 public:
  explicit Tcfgfrm(Application& app);

  bool BackupPrompt() const { return CheckBox1->isChecked(); }
  bool ListOptimisation() const { return CheckBox2->isChecked(); }

 public slots:
  void Button1Click();
  void Button2Click();
};

}  // namespace satchelry
