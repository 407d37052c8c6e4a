#pragma once

class QFont;
class QWidget;

namespace satchelry {

// "MS Sans Serif" at 11 pixels, falling back to the system's sans font at the same size.
QFont ClassicFont();

// Centres the window on its screen.
void CenterOnScreen(QWidget* window);

}  // namespace satchelry
