#include "app/tooldialog.h"

#include "app/windowstyle.h"

namespace satchelry {

void ToolDialog::FixToolWindow(int width, int height) {
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(width, height);
}

void ToolDialog::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QDialog::showEvent(event);
}

}  // namespace satchelry
