#pragma once

#include <QWidget>

#include "app/inventorypicture.h"
#include "app/windowstyle.h"
#include "ui_invfrm.h"

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;

namespace satchelry {

class Application;

// The whole character drawn, in a window that stays open beside the main window and can be
// resized: the picture and the item table are one selection, and an item dragged to a place
// the rule allows is moved there at once, as "Accept changes" and `move` move it.
class Tinvfrm : public QWidget, public Ui::Tinvfrm {
  Q_OBJECT

 public:
  explicit Tinvfrm(Application& app);

  // Draws the table again and lists the items whose place is broken.
  void Refresh();
  // The table was read again (another character, an undo) or rows came or went: the picture
  // follows it and its selection, and the line under it is cleared.
  void TableReset(int selectedRow);
  // Says on the line under the picture what the last action did.
  void Say(const QString& text);
  // The main window's keys (undo, redo, save, help, this window) work here too.
  void ShareKeys(const QList<QAction*>& actions);
  void Savepicture1Click();

  InventoryPicture* ipic;
  // Of a stash of pages: the page drawn, and the buttons that turn them.
  QLabel* ipage;
  QPushButton* ipageprev;
  QPushButton* ipagenext;
  QMenuBar* MainMenu1;
  QAction* Savepicture1;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ipicMoveRequested(int row, Container container, Cell cell);
  void ShowPageBar();

  Application& app_;
  KeptPlace place_;
};

}  // namespace satchelry
