/*
 * Paints the container grid and the item outline as pixmaps, reads a window's buttons and place
 * list as a Container or a Placement, and keeps two labels in step. GridView holds the shown
 * container, the taken cells and the outline's cell and size, so a change to one is redrawn from
 * the others as they stand. The outline is cut to the picture label's current geometry, which is
 * why that label has to be sized before the outline is placed. ChosenPlacement answers from entry
 * data once SetPlacementData has run on the list, and otherwise from the text alone.
 */
#include "app/gridpicture.h"

#include <QPainter>

namespace satchelry {
namespace {

constexpr int kColumns = 10;
constexpr int kRows = 4;

// Row 1, column 2 starts at x = 5 + 29 * 2 = 63 and y = 3 + 29 * 1 = 32.
QRect CellRect(int row, int column, int rows = 1, int columns = 1) {
  return QRect(kFirstCellX + kCellSize * column, kFirstCellY + kCellSize * row, kCellSize * columns,
               kCellSize * rows);
}

}  // namespace

QPixmap GridPixmap(const std::vector<TakenCells>& taken) {
  QPixmap picture(kGridPictureWidth, kGridPictureHeight);
  QPainter p(&picture);
  // A dark leather surround, and the grid as sunken slots.
  p.fillRect(picture.rect(), QColor(58, 44, 32));
  p.setPen(QColor(30, 22, 15));
  p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  const QRect grid = CellRect(0, 0, kRows, kColumns);
  p.fillRect(grid, QColor(22, 22, 26));
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const QRect cell = CellRect(row, column).adjusted(1, 1, -1, -1);
      p.fillRect(cell, QColor(34, 34, 40));
      p.setPen(QColor(14, 14, 16));
      p.drawLine(cell.topLeft(), cell.topRight());
      p.drawLine(cell.topLeft(), cell.bottomLeft());
      p.setPen(QColor(62, 62, 72));
      p.drawLine(cell.bottomLeft(), cell.bottomRight());
      p.drawLine(cell.topRight(), cell.bottomRight());
    }
  }
  p.setPen(QColor(120, 96, 60));
  p.drawRect(grid.adjusted(-1, -1, 0, 0));
  // Cells other items take: a light wash with a thin edge, under the outline.
  for (const TakenCells& item : taken) {
    // Clipping to the grid cuts off what a stored place puts past the edge: an item 2 wide at
    // column 9 is washed in that column alone.
    const QRect area =
        CellRect(static_cast<int>(item.place.row), static_cast<int>(item.place.column),
                 static_cast<int>(item.size.height), static_cast<int>(item.size.width))
            .adjusted(2, 2, -2, -2)
            .intersected(grid);
    if (area.isEmpty()) continue;
    p.fillRect(area, QColor(150, 170, 200, 90));
    p.setPen(QColor(170, 190, 220, 160));
    p.drawRect(area.adjusted(0, 0, -1, -1));
  }
  return picture;
}

QPixmap OutlinePixmap(QSize size) {
  QPixmap outline(size);
  outline.fill(Qt::transparent);
  QPainter p(&outline);
  p.setPen(QPen(Qt::red, 1));
  p.setBrush(QBrush(Qt::gray, Qt::DiagCrossPattern));
  // A one-pixel pen draws a rectangle's right and bottom lines one pixel beyond its size, so
  // without the -1 those two sides would fall off the pixmap.
  p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
  return outline;
}

Container CheckedContainer(const ContainerButtons& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // The button's index is the Container's value, so the two orders must stay the same.
    if (buttons[i]->isChecked()) return static_cast<Container>(i);
  }
  return Container::kInventory;
}

namespace {

// An entry's data: -1 for a grid, else its worn slot.
constexpr int kGridEntry = -1;

}  // namespace

void SetPlacementData(QComboBox& places) {
  for (int i = 0; i < places.count(); ++i) {
    const std::string text = places.itemText(i).toStdString();
    const auto slot = WornSlotNamed(text);
    // A text that names no worn slot counts as the grid, whatever it says.
    places.setItemData(i, slot ? static_cast<int>(*slot) : kGridEntry);
  }
}

Placement ChosenPlacement(const QComboBox& places) {
  const QString text = places.currentText();
  const int entry = places.findText(text, Qt::MatchExactly);
  // Typed text that matches no entry, or an entry whose data was never set, is resolved by name
  // instead.
  if (entry < 0 || !places.itemData(entry).isValid()) return PlacementNamed(text.toStdString());
  const int data = places.itemData(entry).toInt();
  return data == kGridEntry ? Placement::Grid() : Placement::Body(static_cast<WornSlot>(data));
}

GridView::GridView(QLabel* picture, QLabel* outline) : picture_(picture), outline_(outline) {
  // The outline lies over the picture, so mouse events have to pass through it to what is below.
  outline_->setAttribute(Qt::WA_TransparentForMouseEvents);
  outline_->raise();
  outline_->setPixmap(OutlinePixmap(outline_->size()));
  picture_->setPixmap(GridPixmap({}));
}

void GridView::ShowContainer(Container container, QSize visible) {
  container_ = container;
  picture_->resize(visible);
  picture_->setPixmap(GridPixmap(taken_[static_cast<std::size_t>(container_)]));
  // This comes after the resize because the cut depends on the picture's new width.
  PlaceOutline(cell_.row, cell_.column);
}

void GridView::SetTaken(CellsByContainer taken) {
  taken_ = std::move(taken);
  picture_->setPixmap(GridPixmap(taken_[static_cast<std::size_t>(container_)]));
}

void GridView::SizeOutline(ItemSize cells) {
  cells_ = cells;
  PlaceOutline(cell_.row, cell_.column);
}

void GridView::PlaceOutline(int row, int column) {
  // The cell is kept uncut, so an outline hidden in a narrow container comes back when a wider one
  // is shown.
  cell_ = {row, column};
  // Both labels share a parent, so the picture's position is added to get from picture to parent
  // coordinates.
  const QRect whole(
      picture_->pos() + QPoint(kFirstCellX + kCellSize * column, kFirstCellY + kCellSize * row),
      QSize(kCellSize * static_cast<int>(cells_.width),
            kCellSize * static_cast<int>(cells_.height)));
  const QRect shown = whole.intersected(picture_->geometry());
  outline_->setVisible(!shown.isEmpty());
  if (shown.isEmpty()) return;
  outline_->setGeometry(shown);
  // Painting at the cut size closes the red frame around the visible part.
  outline_->setPixmap(OutlinePixmap(shown.size()));
}

}  // namespace satchelry
