#pragma once

class QFont;
class QString;
class QWidget;

namespace satchelry {

// Registers the Liberation Sans faces the program carries in its resources; gives their
// family name, or an empty one where they could not be loaded.
QString LoadCarriedFont();

// Liberation Sans at 11 pixels, the program's own copy, falling back to Arial and then to the
// system's sans font at the same size.
QFont ClassicFont();

// Centres the window on its screen.
void CenterOnScreen(QWidget* window);

// Where a window that is shown again and again goes: centred on its screen the first time,
// and afterwards where it was when it was last hidden, wherever the player moved it.
class KeptPlace {
 public:
  void Showing(QWidget* window);
  void Hiding(const QWidget* window);

 private:
  bool kept_ = false;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace satchelry
