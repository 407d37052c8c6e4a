#include <QApplication>

#include "app/application.h"
#include "app/mainform.h"
#include "app/windowstyle.h"
#include "platform/systemfileservice.h"
#include "platform/qtguiservice.h"

int main(int argc, char* argv[]) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Satchelry");
  QApplication::setFont(satchelry::ClassicFont());

  satchelry::SystemFileService files;
  satchelry::QtGuiService gui;
  satchelry::Application app(files, gui);
  app.Form1->show();
  return QApplication::exec();
}
