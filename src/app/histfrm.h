#pragma once

#include "app/tooldialog.h"
#include "ui_histfrm.h"

namespace satchelry {

class Application;

// The versions of the open character that this editor replaced, newest first, with their
// time and operation; Restore writes the chosen one back, as a write that can be undone.
class Thistfrm : public ToolDialog, public Ui::Thistfrm {
  Q_OBJECT

 public:
  explicit Thistfrm(Application& app);

  // Fills the list from the open character's history.
  void FormShow();

 public slots:
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Application& app_;
};

}  // namespace satchelry
