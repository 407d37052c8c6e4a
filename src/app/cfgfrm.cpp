#include "app/cfgfrm.h"

#include "app/application.h"
#include "app/invfrm.h"
#include "app/mainform.h"
#include "commands/commands.h"
#include "editing/grid.h"
#include "history/history.h"
#include "model/gamesave.h"

namespace satchelry {

Tcfgfrm::Tcfgfrm(Application& app) : app_(app) {
  setupUi(this);
  FixToolWindow(295, 257);
  // The list is laid out again as soon as the setting changes.
  connect(CheckBox2, &QCheckBox::toggled, this, [&app] { app.Form1->LayoutColumns(); });
  // The history follows its two settings at once. Without a folder for it there is none.
  // The number of versions means something only while versions are kept.
  const bool available = !app.history.Settings().folder.empty();
  CheckBox3->setChecked(app.history.Settings().enabled);
  CheckBox3->setEnabled(available);
  const auto keepingShown = [this, available] {
    Label1->setEnabled(available && CheckBox3->isChecked());
    SpinEdit1->setEnabled(available && CheckBox3->isChecked());
  };
  keepingShown();
  SpinEdit1->setValue(static_cast<int>(app.history.Settings().keep));
  connect(CheckBox3, &QCheckBox::toggled, this, [&app, keepingShown](bool on) {
    app.history.SetEnabled(on);
    keepingShown();
    app.Form1->RefreshUndo();
  });
  connect(SpinEdit1, &QSpinBox::valueChanged, this,
          [&app](int keep) { app.history.SetKeep(static_cast<std::size_t>(keep)); });
  // PlugY's grid holds for every PlugY stash from then on; the inventory picture follows it.
  CheckBox4->setChecked(PlugyGrid() == kPlugyStash);
  connect(CheckBox4, &QCheckBox::toggled, this, [&app](bool small) {
    UsePlugyGrid(small ? kPlugyStash : kPlugyBigStash);
    if (app.invfrm->isVisible()) app.invfrm->Refresh();
  });
  connect(Button1, &QPushButton::clicked, this, &Tcfgfrm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Tcfgfrm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &Tcfgfrm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &Tcfgfrm::Button4Click);
}

void Tcfgfrm::Button1Click() { accept(); }

// Cancel turns the settings back to how every start has them, whatever they were before the
// dialog was opened: every box ticked (the history's where it has a folder), 100 versions.
void Tcfgfrm::Button2Click() {
  CheckBox1->setChecked(true);
  CheckBox2->setChecked(true);
  if (CheckBox3->isEnabled()) CheckBox3->setChecked(true);
  SpinEdit1->setValue(static_cast<int>(kDefaultVersionsKept));
  if (!Edit1->text().isEmpty()) TakeTables({});
  CheckBox4->setChecked(false);
  reject();
}

void Tcfgfrm::Button3Click() {
  const auto folder = app_.gui.ChooseFolder(
      this, {.title = "Choose the folder of a mod's tables", .startPath = Edit1->text()});
  if (folder) TakeTables(*folder);
}

void Tcfgfrm::Button4Click() {
  if (!Edit1->text().isEmpty()) TakeTables({});
}

void Tcfgfrm::TakeTables(const QString& folder) {
  if (auto used = commands::UseTables(app_.files, folder.toStdString()); !used) {
    app_.gui.Message(this, QString::fromStdString(used.error().message));
    return;
  }
  Edit1->setText(folder);
  Edit1->setToolTip(folder);
  // What is open was walked with the tables before: it is written only after it is read again.
  if (!app_.table.state.path.empty() && IsLaterVersion(app_.table.state.saveVersion)) {
    app_.gui.Message(this, "Files opened from now on are read with " +
                               (folder.isEmpty() ? QString("the game's own tables")
                                                 : "the tables in \"" + folder + "\"") +
                               ". Open \"" + QString::fromStdString(app_.table.state.path) +
                               "\" again to read it with them; until then it cannot be changed.");
  }
}

}  // namespace satchelry
