#include "app/windowstyle.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace satchelry {

QFont ClassicFont() {
  QFont font;
  // Liberation Sans first: it has the metrics of the font the window sizes were drawn for,
  // where a font matcher would give any other family asked for first (DejaVu Sans, wider) in
  // place of one it lacks.
  font.setFamilies({"Liberation Sans", "Arial", "Microsoft Sans Serif", "MS Sans Serif",
                    "DejaVu Sans", "sans-serif"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

void CenterOnScreen(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace satchelry
