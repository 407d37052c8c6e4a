#pragma once

#include <QMainWindow>

#include "app/itemtablemodel.h"
#include "ui_mainform.h"

class QLabel;

namespace satchelry {

class Application;

// The main window: the item table, the command buttons and menus, and the labels that show
// the open character's path, list offset and item count.
class TForm1 : public QMainWindow, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(Application& app);

  ItemTableModel& Items() { return model_; }
  // Index of the selected row of `aptlist1`, or -1 when none is selected.
  int SelectedRow() const;
  // Shows the open character's state in `fdir`, `lseek` and `in`.
  void ShowCharacterState();
  // Sizes the list's columns: fitted to the view when list optimisation is on.
  void LayoutColumns();

 public slots:
  void Opencharacter1Click();
  void Savecharacter1Click();
  void Button1Click();
  void Button5Click();
  void Quit1Click();
  void Configuration1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void EnableCharacterCommands();
  void ShowPopupMenu(const QPoint& at);

  Application& app_;
  ItemTableModel model_;
  QLabel* notice_ = nullptr;
};

}  // namespace satchelry
