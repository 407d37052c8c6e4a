#pragma once

#include <optional>

#include "app/tooldialog.h"
#include "items/library.h"
#include "ui_libfrm.h"

namespace satchelry {

class Application;

// A folder of item files, a pack, as a tree of its folders: each file with its item's name
// (in its rarity's colour), type, size in cells and the versions it reads as; a search that
// filters by any of these; the chosen item drawn in its cells; Add adds it as the add
// dialog's file would be.
class Tlibfrm : public ToolDialog, public Ui::Tlibfrm {
  Q_OBJECT

 public:
  explicit Tlibfrm(Application& app);

  // Reads the folder as a library and shows it; a folder that cannot be listed says so.
  void OpenFolder(const QString& folder);
  // The item file of the chosen row, if a file is chosen.
  std::optional<QString> ChosenFile() const;

 public slots:
  void Button1Click();  // Folder...
  void Button2Click();  // Add
  void Button3Click();  // Close

 private:
  void Fill();
  void ShowChosen();

  Application& app_;
  std::optional<ItemLibrary> library_;
};

}  // namespace satchelry
