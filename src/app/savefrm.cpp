/*
 * Saves the character from inside the window's own show event and tells the result in its label.
 * showEvent calls Button2Click, which brackets commands::Save with the item model's BeginChange
 * and EndChange; Button1 is disabled meanwhile and afterwards closes the window.
 */
#include "app/savefrm.h"

#include <QShowEvent>

#include "app/application.h"
#include "app/mainform.h"
#include "commands/commands.h"
#include "rebuild/rebuild.h"

namespace satchelry {

Tsavefrm::Tsavefrm(Application& app) : app_(app) {
  setupUi(this);
  FixToolWindow(313, 75);
  connect(Button1, &QPushButton::clicked, this, &Tsavefrm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Tsavefrm::Button2Click);
}

void Tsavefrm::showEvent(QShowEvent* event) {
  ToolDialog::showEvent(event);
  // A spontaneous show comes from the window system, as when a minimised window is restored, and
  // must not save again.
  if (!event->spontaneous()) Button2Click();
}

void Tsavefrm::Button2Click() {
  Label1->setText("Patching please wait...");
  Button1->setText("Please wait...");
  Button1->setEnabled(false);

  ItemTableModel& items = app_.Form1->Items();
  items.BeginChange();
  auto saved = commands::Save(app_.tracked, app_.table);
  items.EndChange();
  app_.Form1->ShowCharacterState();

  Label1->setText(saved ? "Your character has been recompiled with success !"
                        : "Your character was not saved !");
  Button1->setText("OK");
  Button1->setEnabled(true);
  if (!saved) app_.gui.Message(this, QString::fromStdString(saved.error().message));
}

void Tsavefrm::Button1Click() { accept(); }

}  // namespace satchelry
