// Draws the program's icon at the given sizes: makeicons FOLDER NAME SIZE... writes
// FOLDER/SIZE/NAME.png for each size.

#include <QDir>
#include <QGuiApplication>

#include "app/pictures.h"

int main(int argc, char* argv[]) {
  QGuiApplication qt(argc, argv);
  if (argc < 4) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const QString size = QString::fromLocal8Bit(argv[i]);
    QDir().mkpath(folder + "/" + size);
    if (!satchelry::SatchelPicture(size.toInt()).save(folder + "/" + size + "/" + name + ".png")) {
      return 1;
    }
  }
  return 0;
}
