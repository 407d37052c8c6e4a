/*
 * Fills the dialog with its icon and rights notice once, at construction; the default button only
 * accepts and closes it.
 */
#include "app/discfrm.h"

#include "app/pictures.h"
#include "model/programinfo.h"

namespace satchelry {

Tdiscfrm::Tdiscfrm() {
  setupUi(this);
  FixToolWindow(345, 244);
  Image1->setPixmap(DisclaimerIcon());
  Label2->setText(kRightsNotice);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &Tdiscfrm::Button1Click);
}

void Tdiscfrm::Button1Click() { accept(); }

}  // namespace satchelry
