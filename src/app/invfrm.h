#pragma once

#include <QWidget>

#include "app/inventorypicture.h"
#include "ui_invfrm.h"

class QAction;
class QMenuBar;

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
  void Savepicture1Click();

  InventoryPicture* ipic;
  QMenuBar* MainMenu1;
  QAction* Savepicture1;

 private:
  void ipicMoveRequested(int row, Container container, Cell cell);

  Application& app_;
};

}  // namespace satchelry
