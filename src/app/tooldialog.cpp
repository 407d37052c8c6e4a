#include "app/tooldialog.h"

#include "app/windowstyle.h"

namespace satchelry {

void ToolDialog::FixToolWindow(int width, int height) {
  MakeToolWindow(this);
  FixClientSize(this, width, height);
}

void ToolDialog::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QDialog::showEvent(event);
}

}  // namespace satchelry
