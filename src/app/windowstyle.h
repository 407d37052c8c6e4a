#pragma once

class QFont;
class QWidget;

namespace satchelry {

// "MS Sans Serif" at 11 pixels, falling back to the system's sans font at the same size.
QFont ClassicFont();

// A window of fixed client size, centred on its screen when shown.
void FixClientSize(QWidget* window, int width, int height);
void CenterOnScreen(QWidget* window);

// Title bar with a close box only, as tool windows have.
void MakeToolWindow(QWidget* window);

}  // namespace satchelry
