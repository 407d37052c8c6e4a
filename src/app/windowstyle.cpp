#include "app/windowstyle.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace satchelry {

QString LoadCarriedFont() {
  // Loaded once: the faces the program carries, registered under their own family name.
  static const QString family = [] {
    QString name;
    for (const char* face :
         {":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"}) {
      const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(face));
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (id >= 0 && !families.isEmpty() && name.isEmpty()) name = families.constFirst();
    }
    return name;
  }();
  return family;
}

QFont ClassicFont() {
  QFont font;
  // The carried Liberation Sans: it has the metrics of the font the window sizes were drawn
  // for. The others only where it could not be loaded.
  const QString carried = LoadCarriedFont();
  font.setFamilies({carried.isEmpty() ? QString("Liberation Sans") : carried, "Arial",
                    "Microsoft Sans Serif", "DejaVu Sans", "sans-serif"});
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

void KeptPlace::Showing(QWidget* window) {
  // pos() and move() both name the frame's corner, so a window manager's title bar never
  // shifts a window that is shown again.
  if (kept_) {
    window->move(x_, y_);
  } else {
    CenterOnScreen(window);
  }
}

void KeptPlace::Hiding(const QWidget* window) {
  kept_ = true;
  x_ = window->pos().x();
  y_ = window->pos().y();
}

}  // namespace satchelry
