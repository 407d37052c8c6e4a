#pragma once

#include <QMainWindow>
#include <QShortcut>
#include <functional>
#include <memory>
#include <vector>

#include "app/gridpicture.h"
#include "app/itemtablemodel.h"
#include "history/history.h"
#include "ui_mainform.h"

class QLabel;

namespace satchelry {

class Application;

// Said when an item's type has no entry in the item-type table.
inline constexpr const char* kUnknownSize =
    "This item's type has no entry in the item-type table, so its size is unknown: its outline "
    "shows one cell.";

// The main window: the item table, the command buttons and menus, and the labels that show
// the open character's path, list offset and item count.
class TForm1 : public QMainWindow, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(Application& app);

  ItemTableModel& Items() { return model_; }
  // Index of the selected row of `aptlist1`, or -1 when none is selected.
  int SelectedRow() const;
  // The row "Edit item" works on: the one picked on the position page while that page is in
  // front, else the selected one.
  int EditedRow() const;
  // Shows the open character's state in `fdir`, `lseek` and `in`.
  void ShowCharacterState();
  // Sizes the list's columns: fitted to the view when list optimisation is on.
  void LayoutColumns();
  // Reads the open character again, as opening it does but without the backup prompt.
  void ReloadCharacter();
  // Opens the character once the splash has closed, as File > "Open character" does.
  void OpenAtStart(const std::string& path);
  // What a drop of these files does: one .d2s opens, one .d2i is added, anything else is
  // refused with a message.
  void DropFiles(const QStringList& paths);
  // A write that takes back or restores a version of the open character: asks first when
  // items added or deleted since the last save would be dropped, then writes, reads the
  // character again and says what was done in the status bar. `what` names it for the question.
  void TakeBack(QWidget* owner, const QString& what, const std::function<Result<Version>()>& write);
  // Names Undo and Redo after the writes they would take back or write again, and turns them,
  // and History, on where there is something to do.
  void RefreshUndo();
  // Selects the row in the list, and on the position page while it is in front: what a click
  // on an item of the inventory picture does.
  void PickRow(int row);
  // Keeps the inventory picture drawing the table and its selection as they change.
  void FollowInInventory();

 public slots:
  void Opencharacter1Click();
  void Savecharacter1Click();
  void Button1Click();
  void Button5Click();
  void Quit1Click();
  void Configuration1Click();
  void Button2Click();
  // Adds the item file at `path` as "&Add item" does once its dialog has given the path.
  void AddItemAt(const QString& path);
  void Button6Click();
  void Transfertinventory1Click();
  void About1Click();
  void Disclamer1Click();
  void VisittheofficialSatchelrywebsite1Click();
  void Undo1Click();
  void Redo1Click();
  void History1Click();
  // Command > "Add from library...": a folder of item files to choose from.
  void Addfromlibrary1Click();
  void Movetootherfile1Click();
  void Viewinventory1Click();

  // The position page.
  void editpageShow();
  void iboxChange(int index);
  void pboxChange();
  void Button3Click();
  void Button4Click();
  void Button7Click();
  void Button8Click();
  void o1Click();
  void o2Click();
  void o3Click();
  void o4Click();
  void Button9Click();
  void Button10Click();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void EnableCharacterCommands();
  // Opens the character into the table and the window; false, with a message, when it fails.
  bool ReadCharacter(const std::string& path);
  // File > "Open character" and "&Add item" once their dialog has given the path.
  void OpenCharacterAt(const std::string& path);
  void SetUpPositionPage();
  // The row chosen in `ibox`, or -1 when none is (nothing chosen, typed text, or the row it
  // named has gone since).
  int ChosenRow() const;
  // Shows the chosen row's place as its record holds it; `tell` says what cannot be shown.
  void ShowChosenPlace(bool tell);
  void ShowFilePlace(bool tell);
  Container ChosenContainer() const;
  void ChooseContainer(Container container);
  void SetPositionControlsEnabled(bool enabled);
  void PlaceOutline(Cell place);
  void MoveOutline(Move move);
  void ShowPopupMenu(const QPoint& at);

  Application& app_;
  ItemTableModel model_;
  std::unique_ptr<GridView> grid_;
  std::vector<QShortcut*> enterKeys_;  // Enter and the keypad's Enter: "Accept changes"
  int chosen_ = -1;
  std::string openAtStart_;
  long long chosenId_ = -1;  // the ID of the row chosen
  Cell outline_{0, 0};  // where the page's outline is: what Accept writes (xpos and ypos show it)
  QLabel* notice_ = nullptr;
  QLabel* offGrid_ = nullptr;  // over the grid picture: says that a place lies outside it
};

}  // namespace satchelry
