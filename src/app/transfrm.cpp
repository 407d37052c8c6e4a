#include "app/transfrm.h"

#include "app/application.h"
#include "app/mainform.h"
#include "commands/commands.h"
#include "rebuild/transfer.h"

namespace satchelry {
namespace {

constexpr const char* kCharacterFilter = "Diablo2 caracter (*.d2s)|*.d2s";

}  // namespace

Ttransfrm::Ttransfrm(Application& app) : app_(app) {
  setupUi(this);
  FixToolWindow(310, 168);
  // The read-only paths read in the menu colour, like the original's edit boxes.
  for (QLineEdit* path : {iorig, idest}) {
    QPalette palette = path->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    path->setPalette(palette);
  }
  Button3->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &Ttransfrm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Ttransfrm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &Ttransfrm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &Ttransfrm::Button4Click);
}

void Ttransfrm::Button1Click() {
  const auto path = app_.gui.OpenFile(
      this, {.title = "Select original character inventory", .filter = kCharacterFilter});
  if (path) iorig->setText(*path);
}

void Ttransfrm::Button2Click() {
  const auto path =
      app_.gui.OpenFile(this, {.title = "Select inventory destinator", .filter = kCharacterFilter});
  if (path) idest->setText(*path);
}

void Ttransfrm::Button3Click() {
  const std::string destination = idest->text().toStdString();
  auto moved = commands::Transfer(app_.tracked, iorig->text().toStdString(), destination);
  // Each attempt searches both markers afresh.
  lseek->setText("0");
  lseek2->setText("0");
  if (!moved) {
    app_.gui.Message(this, QString::fromStdString(moved.error().message));
    return;
  }
  // The open character, when it received the items, is read again so that its rows describe
  // the file and no later write mixes the old rows with the new bytes.
  if (!app_.table.state.path.empty() && app_.files.SameFile(destination, app_.table.state.path)) {
    app_.Form1->ReloadCharacter();
  }
  app_.gui.Message(this, kTransferDone);
}

void Ttransfrm::Button4Click() { reject(); }

}  // namespace satchelry
