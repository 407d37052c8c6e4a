/*
 * Saves the selected row's item to a file under a name the user types. Button1Click picks the path
 * and remembers that replacing it was agreed to; Button2Click extracts, asking first if the file
 * exists and that agreement does not cover it. Only a successful extraction closes the dialog as
 * accepted and updates the folder kept for the add dialog.
 */
#include "app/exitem.h"

#include <QFileInfo>
#include <QValidator>

#include "app/application.h"
#include "app/mainform.h"
#include "commands/commands.h"
#include "items/extraction.h"
#include "items/itemfile.h"

namespace satchelry {
namespace {

// Refuses, as they are typed, characters an item file cannot store.
class ItemNameValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*pos*/) const override {
    // Judges the whole text after each edit; Invalid makes the line edit refuse the change, so
    // there is no intermediate state.
    return IsStorableItemName(input.toStdString()) ? Acceptable : Invalid;
  }
};

}  // namespace

Texitem::Texitem(Application& app) : app_(app) {
  setupUi(this);
  FixToolWindow(298, 147);
  // The line edit is the validator's parent and deletes it.
  iname->setValidator(new ItemNameValidator(iname));
  connect(Button1, &QPushButton::clicked, this, &Texitem::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Texitem::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &Texitem::Button3Click);
}

void Texitem::Button1Click() {
  // The dialog asks before a chosen file is replaced; Save does not ask again for it.
  const auto path = app_.gui.SaveFile(this, {.title = "Save item as...",
                                             .filter = "Diablo2 item file (*.d2i)|*.d2i",
                                             .defaultSuffix = "d2i",
                                             .promptOverwrite = true});
  if (!path) return;
  sdir->setText(*path);
  replaceConfirmed_ = *path;
}

void Texitem::Button2Click() {
  const int row = app_.Form1->SelectedRow();
  if (sdir->text().isEmpty()) {
    app_.gui.Message(this, "Select a destination firt");
    return;
  }
  const std::string destination = sdir->text().toStdString();
  const std::string name = iname->text().toStdString();
  // The first try replaces a file only if the path is still the one confirmed in the save dialog.
  // An empty replaceConfirmed_ cannot match, as an empty path has already returned.
  auto extracted =
      commands::Extract(app_.tracked, app_.table, row, destination, name,
                        sdir->text() == replaceConfirmed_ ? Replace::kYes : Replace::kNo);
  if (!extracted && extracted.error().code == ErrorCode::kDestinationExists) {
    if (!app_.gui.Confirm(this,
                          "\"" + sdir->text() + "\" already exists. Do you want to replace it ?",
                          "WARNING", kYesNoWarning | kDefaultButtonNo)) {
      return;
    }
    // Reached only after a yes, so this second try may replace; any other error skips the question
    // and is reported below.
    extracted = commands::Extract(app_.tracked, app_.table, row, destination, name, Replace::kYes);
  }
  if (!extracted) {
    app_.gui.Message(this, QString::fromStdString(extracted.error().message));
    // The confirmation survives a failure, so a retry to the same chosen path does not ask again.
    return;
  }
  // A later extraction to the same path asks again before replacing this item's file.
  replaceConfirmed_.clear();
  app_.lastItemFolder = QFileInfo(sdir->text()).absolutePath();
  app_.gui.Message(this, "Item exported to file :" + sdir->text());
  accept();
}

void Texitem::Button3Click() { reject(); }

}  // namespace satchelry
