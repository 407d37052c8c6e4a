#include "app/application.h"

#include "app/additm.h"
#include "app/cfgfrm.h"
#include "app/editem.h"
#include "app/exitem.h"
#include "app/mainform.h"
#include "app/savefrm.h"

namespace satchelry {

Application::Application(FileService& fileService, GuiService& guiService)
    : files(fileService), gui(guiService) {
  CreateWindows();
}

Application::~Application() = default;

void Application::CreateWindows() {
  Form1 = std::make_unique<TForm1>(*this);
  exitem = std::make_unique<Texitem>(*this);
  savefrm = std::make_unique<Tsavefrm>(*this);
  editem = std::make_unique<Teditem>(*this);
  additm = std::make_unique<Tadditm>(*this);
  cfgfrm = std::make_unique<Tcfgfrm>(*this);
  Form1->LayoutColumns();  // now that the settings exist
}

}  // namespace satchelry
