/*
 * Sets a tool window's flags and fixed size, and lets KeptPlace position the window before the
 * base class handles its show event.
 */
#include "app/tooldialog.h"

#include "app/windowstyle.h"

namespace satchelry {

void ToolDialog::FixToolWindow(int width, int height) {
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(width, height);
}

void ToolDialog::showEvent(QShowEvent* event) {
  place_.Showing(this);
  QDialog::showEvent(event);
}

void ToolDialog::hideEvent(QHideEvent* event) {
  place_.Hiding(this);
  QDialog::hideEvent(event);
}

}  // namespace satchelry
