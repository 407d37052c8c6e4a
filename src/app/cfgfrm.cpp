#include "app/cfgfrm.h"

#include "app/application.h"
#include "app/mainform.h"

namespace satchelry {

Tcfgfrm::Tcfgfrm(Application& app) {
  setupUi(this);
  FixToolWindow(295, 105);
  // The list is laid out again as soon as the setting changes.
  connect(CheckBox2, &QCheckBox::toggled, this, [&app] { app.Form1->LayoutColumns(); });
  connect(Button1, &QPushButton::clicked, this, &Tcfgfrm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Tcfgfrm::Button2Click);
}

void Tcfgfrm::Button1Click() { accept(); }

// Cancel turns both settings on, whatever they were before the dialog was opened.
void Tcfgfrm::Button2Click() {
  CheckBox1->setChecked(true);
  CheckBox2->setChecked(true);
  reject();
}

}  // namespace satchelry
