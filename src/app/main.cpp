#include <QApplication>
#include <cstdlib>

#include "app/application.h"
#include "app/lockwait.h"
#include "app/mainform.h"
#include "app/pictures.h"
#include "app/windowstyle.h"
#include "platform/qtguiservice.h"
#include "platform/systemfileservice.h"

int main(int argc, char* argv[]) {
  satchelry::IgnoreSignalsThatEndAWrite();
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Satchelry");
  QApplication::setFont(satchelry::ClassicFont());
  QApplication::setWindowIcon(satchelry::SatchelPicture(32));
  QApplication::setDesktopFileName("io.github.satchelry.Satchelry");

  satchelry::SystemFileService files;
  satchelry::QtGuiService gui;
  // The history of every file the editor writes: $XDG_STATE_HOME/satchelry/history.
  satchelry::Application app(files, gui,
                             {.folder = satchelry::DefaultHistoryFolder(
                                  std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))});
  // A save waits for another program that is writing the character, at most 10 seconds, and
  // the player can stop the wait.
  files.SetLockWait(std::chrono::seconds(10), satchelry::WaitWithCancel(app.Form1.get()));
  // satchelry [CHARACTER]: the file manager's "open with" and a shell both name the file so.
  if (argc > 1) app.Form1->OpenAtStart(argv[1]);
  app.Form1->show();
  return QApplication::exec();
}
