#pragma once

#include <QString>
#include <memory>

#include "history/history.h"
#include "history/historyfileservice.h"
#include "model/fileservice.h"
#include "model/itemtable.h"
#include "platform/guiservice.h"

namespace satchelry {

class TForm1;
class Texitem;
class Tsavefrm;
class Tcfgfrm;
class Tadditm;
class Teditem;
class Taboutfrm;
class Tsplashfrm;
class Ttransfrm;
class Tdiscfrm;
class Thistfrm;
class Tinvfrm;
class Tlibfrm;

// Holds the item table, the services and every window, each created once at start-up in a
// fixed order; a window reaches the others through it.
class Application {
 public:
  // Every write goes through the history, which keeps the versions it replaces in the
  // settings' folder; without a folder it keeps none (and cannot be turned on).
  Application(FileService& files, GuiService& gui,
              HistorySettings history = {.folder = {}, .enabled = false});
  ~Application();

  History history;
  HistoryFileService tracked;  // the given file service, through the history
  FileService& files;          // what every command writes through: `tracked`
  GuiService& gui;
  ItemTable table;
  // The folder of the item file last added or extracted, where the add dialog starts.
  QString lastItemFolder;

  std::unique_ptr<TForm1> Form1;
  std::unique_ptr<Texitem> exitem;
  std::unique_ptr<Taboutfrm> aboutfrm;
  std::unique_ptr<Tsavefrm> savefrm;
  std::unique_ptr<Tsplashfrm> splashfrm;
  std::unique_ptr<Teditem> editem;
  std::unique_ptr<Tadditm> additm;
  std::unique_ptr<Ttransfrm> transfrm;
  std::unique_ptr<Tdiscfrm> discfrm;
  std::unique_ptr<Tcfgfrm> cfgfrm;
  std::unique_ptr<Thistfrm> histfrm;
  std::unique_ptr<Tinvfrm> invfrm;
  std::unique_ptr<Tlibfrm> libfrm;

 private:
  void CreateWindows();
};

}  // namespace satchelry
