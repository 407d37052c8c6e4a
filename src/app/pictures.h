#pragma once

// The program's own pictures, drawn here: the satchel of the row picture and window icon,
// the splash image and the disclaimer's icon.

#include <QPixmap>

namespace satchelry {

// The satchel, `size` pixels square (16 for the item list's rows, 32 for the window icon).
QPixmap SatchelPicture(int size);
// 227 x 227: the satchel large, with the program's name.
QPixmap SplashPicture();
// 32 x 32: the satchel under a warning triangle.
QPixmap DisclaimerIcon();

}  // namespace satchelry
