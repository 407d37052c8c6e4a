#pragma once

#include "app/tooldialog.h"
#include "ui_cfgfrm.h"

namespace satchelry {

class Application;

// The configuration dialog. Its check boxes, the number of versions kept and the tables of a
// mod are the program's settings; they are not stored, and start ticked (at 100, with the
// game's own tables) at every run.
class Tcfgfrm : public ToolDialog, public Ui::Tcfgfrm {
  Q_OBJECT

 public:
  explicit Tcfgfrm(Application& app);

  bool BackupPrompt() const { return CheckBox1->isChecked(); }
  bool ListOptimisation() const { return CheckBox2->isChecked(); }

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 private:
  // Takes the tables of `folder`, or the game's own for an empty one; says what it did.
  void TakeTables(const QString& folder);

  Application& app_;
};

}  // namespace satchelry
