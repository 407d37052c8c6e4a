#pragma once

class QFont;
class QWidget;

namespace satchelry {

// Liberation Sans at 11 pixels (installed with the program), falling back to Arial and then to
// the system's sans font at the same size.
QFont ClassicFont();

// Centres the window on its screen.
void CenterOnScreen(QWidget* window);

}  // namespace satchelry
