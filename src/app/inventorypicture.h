#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "editing/inventory.h"

namespace satchelry {

class Application;

// The whole character drawn: the worn slots around the body, and below them the Inventory,
// the Stash, the Horadrim cube and the potion belt, every item a rectangle over its cells in
// its rarity's colour (and letter), gems as dots on their parent, a broken place hatched red.
// It scales to its size. An item of a grid can be dragged to another place, or moved with the
// keyboard: arrows move the focus between items, Space picks it up, arrows move it within its
// grid, Page Down and Page Up take it to the next or previous grid, Enter drops it and Escape
// puts it back. The outline is green where a move is allowed; a release anywhere else puts
// the item back.
class InventoryPicture : public QWidget {
  Q_OBJECT

 public:
  // The picture's own size, before scaling: every place below is in these units.
  static constexpr int kWidth = 430;
  static constexpr int kHeight = 520;
  static constexpr int kCell = 29;

  explicit InventoryPicture(Application& app, QWidget* parent = nullptr);

  // Reads the table again and redraws.
  void Refresh();
  // Of a stash of pages: the page drawn (from 0), and how many the file has; none otherwise.
  std::optional<std::size_t> ShownPage() const { return page_; }
  std::size_t PageCount() const { return pageCount_; }
  // What a page shows of itself: the remaster's its gold, PlugY's its name.
  QString PageTitle(std::size_t page) const {
    return page < pageTitles_.size() ? pageTitles_[page] : QString();
  }
  // Draws page `page` of a stash, if it has one of that number.
  void ShowPage(std::size_t page);
  // The row drawn outlined as the table's selection, -1 for none.
  void SetSelectedRow(int row);
  int SelectedRow() const { return selected_; }
  int FocusRow() const { return focus_; }
  const std::vector<DrawnItem>& Items() const { return items_; }

  // Where an item is drawn, in the picture's own units; an empty rectangle for one not drawn.
  QRectF ItemRect(int row) const;
  // Where a cell of a grid is, in the widget's pixels: what a mouse event names.
  QPoint CellCenter(Container container, Cell cell) const;
  // The middle of where an item is drawn, in the widget's pixels.
  QPoint ItemCenter(int row) const;
  // Draws the picture at `scale` times its own size, for a file.
  QImage Render(qreal scale) const;

  // How often the picture was laid out from the table, and how often a carried item's place
  // was checked: a drag checks a place only when the pointer enters a new cell.
  int Layouts() const { return layouts_; }
  int PlaceChecks() const { return placeChecks_; }

  QSize sizeHint() const override { return {kWidth, Height()}; }
  // The picture's height: taller for a Stash of 8 rows.
  int Height() const;

 signals:
  void rowPicked(int row);
  // Another page of a stash is drawn.
  void pageShown();
  // A drop on a place the rule allows: the window writes the move.
  void moveRequested(int row, Container container, Cell cell);
  // What the status line says: why a drop was refused, what is carried.
  void said(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Carried {
    int row;
    Container container;
    Cell cell;        // where its outline is now
    Cell grab{0, 0};  // the cell of the item under the mouse, from its top-left
    bool allowed = false;
    QString why{};
    bool offGrid = false;  // the mouse is over no cell of a grid: a release puts the item back
    bool dragged = false;  // the mouse moved with it: a release is a drop, not a click
    bool checked = false;  // `allowed` and `why` are those of `container` and `cell`
  };
  void Draw(QPainter& p) const;
  QTransform ToWidget() const;
  int RowAt(QPointF units) const;
  // The grid and cell under a point of the picture, if any.
  std::optional<std::pair<Container, Cell>> CellAt(QPointF units) const;
  void CarryTo(Container container, Cell cell);
  // The keyboard's carry to the first place of the next (+1) or previous (-1) grid that takes it.
  void CarryToGrid(int step);
  // Why the item of `row`, which lies in no grid, cannot be picked up.
  void SayWhyNotCarried(int row);
  static QString ItemTip(const ItemRow& row);
  void MoveFocus(int dx, int dy);
  void Drop();

  Application& app_;
  std::vector<DrawnItem> items_;
  int selected_ = -1;
  int focus_ = -1;
  int layouts_ = 0;
  int placeChecks_ = 0;
  std::optional<Carried> carried_;
  std::optional<std::size_t> page_;
  std::size_t pageCount_ = 0;
  std::vector<QString> pageTitles_;
  bool byKeyboard_ = false;
  QPoint pressed_;
};

// The colour the picture gives an item of that rarity index (0 Cracked to 7 Unique), chosen to
// stay apart for colour-blind eyes, and the letter drawn on it.
QColor RarityColour(int rarity);
QString RarityLetter(int rarity);

}  // namespace satchelry
