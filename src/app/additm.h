#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "app/gridpicture.h"
#include "app/windowstyle.h"
#include "ui_additm.h"

namespace satchelry {

class Application;

// The add window: where in the Inventory or the Stash an added item goes. Its outline, place
// and container carry over from one add to the next.
class Tadditm : public QDialog, public Ui::Tadditm {
  Q_OBJECT

 public:
  explicit Tadditm(Application& app);

  // Set by the add command before the window shows: the outline's size and what other items
  // take in each container.
  void Prepare(ItemSize outline, CellsByContainer taken);
  // The item file whose row OK places; its label shows it.
  void SetItemFile(const std::string& path);
  const std::string& ItemFile() const { return itemFile_; }
  Container ChosenContainer() const;

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void o1Click();
  void o2Click();
  void o3Click();
  void o4Click();
  void pboxChange();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // A click on the window's own background is an OK.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void MoveOutline(Move move);
  void PlaceOutline(Cell cell);
  void ChooseContainer(Container container, QSize visible);

  Application& app_;
  std::unique_ptr<GridView> grid_;
  KeptPlace place_;
  Cell outline_{0, 0};    // where the outline is: what OK writes (xpos and ypos only show it)
  std::string itemFile_;  // the item file added: what OK places (idir only shows it)
};

}  // namespace satchelry
