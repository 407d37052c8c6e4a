#pragma once

#include <QDialog>

#include "app/windowstyle.h"

namespace satchelry {

// A fixed-size tool window (title bar with a close box only) of the given client size,
// centred on its screen the first time it is shown and then kept where it was.
class ToolDialog : public QDialog {
 public:
  ToolDialog() = default;

 protected:
  void FixToolWindow(int width, int height);
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  KeptPlace place_;
};

}  // namespace satchelry
