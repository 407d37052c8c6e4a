#pragma once

#include <QDialog>

namespace satchelry {

// A fixed-size tool window (title bar with a close box only) of the given client size,
// centred on its screen each time it is shown.
class ToolDialog : public QDialog {
 public:
  ToolDialog() = default;

 protected:
  void FixToolWindow(int width, int height);
  void showEvent(QShowEvent* event) override;
};

}  // namespace satchelry
