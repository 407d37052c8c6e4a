/*
 * Builds the services first and then every window, so that a window's constructor can already use
 * the history, the file services and the item table. Windows hold a reference to this object and
 * reach each other through its pointers, which stay null until CreateWindows gets to them.
 */
#include "app/application.h"

#include <QPushButton>
#include <initializer_list>

#include "app/aboutfrm.h"
#include "app/additm.h"
#include "app/cfgfrm.h"
#include "app/discfrm.h"
#include "app/editem.h"
#include "app/exitem.h"
#include "app/histfrm.h"
#include "app/invfrm.h"
#include "app/libfrm.h"
#include "app/mainform.h"
#include "app/savefrm.h"
#include "app/splashfrm.h"
#include "app/transfrm.h"

namespace satchelry {

Application::Application(FileService& fileService, GuiService& guiService, HistorySettings settings)
    : history(fileService,
              [&] {
                // Runs on the constructor's own copy of the settings, before history, the first
                // member, is built from it; tracked then needs history, and files needs tracked.
                if (settings.folder.empty()) settings.enabled = false;
                return settings;
              }()),
      tracked(fileService, history),
      files(tracked),
      gui(guiService) {
  CreateWindows();
}

// Defined here because destroying the window pointers needs the complete types, which the header
// only declares.
Application::~Application() = default;

void Application::CreateWindows() {
  Form1 = std::make_unique<TForm1>(*this);
  exitem = std::make_unique<Texitem>(*this);
  aboutfrm = std::make_unique<Taboutfrm>(*this);
  savefrm = std::make_unique<Tsavefrm>(*this);
  splashfrm = std::make_unique<Tsplashfrm>();
  editem = std::make_unique<Teditem>(*this);
  additm = std::make_unique<Tadditm>(*this);
  transfrm = std::make_unique<Ttransfrm>(*this);
  discfrm = std::make_unique<Tdiscfrm>();
  cfgfrm = std::make_unique<Tcfgfrm>(*this);
  histfrm = std::make_unique<Thistfrm>(*this);
  invfrm = std::make_unique<Tinvfrm>(*this);
  libfrm = std::make_unique<Tlibfrm>(*this);
  Form1->FollowInInventory();
  Form1->LayoutColumns();  // now that the settings exist
  // Enter is the default button's alone: a button clicked or focused does not take over.
  for (QDialog* window : std::initializer_list<QDialog*>{
           exitem.get(), aboutfrm.get(), savefrm.get(), splashfrm.get(), editem.get(), additm.get(),
           transfrm.get(), discfrm.get(), cfgfrm.get(), histfrm.get(), libfrm.get()}) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      // Qt makes push buttons in a dialog auto-default, which would let a focused one take Enter.
      if (!button->isDefault()) button->setAutoDefault(false);
    }
  }
}

}  // namespace satchelry
