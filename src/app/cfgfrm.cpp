#include "app/cfgfrm.h"


namespace satchelry {

Tcfgfrm::Tcfgfrm(Application& /*app*/) {
  setupUi(this);
  FixToolWindow(295, 105);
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
