#pragma once

// The container grid picture and the item's outline over it, shared by the position page and
// the add window. The picture is 298 x 122 pixels: a framed grid of 10 x 4 cells repeating
// every 29 pixels, the first cell 5 right and 3 down from its corner, shown at its own size
// and cut at the right to the chosen container's width.

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <array>

#include "editing/positionedit.h"

namespace satchelry {

inline constexpr int kCellSize = 29;
inline constexpr int kFirstCellX = 5;
inline constexpr int kFirstCellY = 3;
inline constexpr int kGridPictureWidth = 298;
inline constexpr int kGridPictureHeight = 122;

// The picture, with the cells that other items take drawn lightly.
QPixmap GridPixmap(const std::vector<TakenCells>& taken);
// The outline: a red frame over a grey diagonal cross, transparent between the lines.
QPixmap OutlinePixmap(QSize size);

// The four container buttons of a window, in the order of Container, and the one chosen.
using ContainerButtons = std::array<const QRadioButton*, 4>;
Container CheckedContainer(const ContainerButtons& buttons);

// The place list of a window (Inventory/Stash and the worn slots): each entry carries its
// placement as its data, set once from the list; the placement chosen is the entry's whose text
// the box holds, and for a text that is no entry's, what that text names.
void SetPlacementData(QComboBox& places);
Placement ChosenPlacement(const QComboBox& places);

// Drives one picture label and one outline label, siblings in the same parent.
class GridView {
 public:
  GridView(QLabel* picture, QLabel* outline);

  // Shows the container's part of the picture at that size, with what other items take there.
  void ShowContainer(Container container, QSize visible);
  // What the other items take, container by container; redraws the picture.
  void SetTaken(CellsByContainer taken);
  void SizeOutline(ItemSize cells);
  ItemSize OutlineCells() const { return cells_; }
  // Puts the outline's top-left corner on the cell. The outline is drawn only where it lies
  // over the picture: a place a record holds past the grid's edge never draws it elsewhere.
  void PlaceOutline(int row, int column);

 private:
  QLabel* picture_;
  QLabel* outline_;
  Container container_ = Container::kInventory;
  CellsByContainer taken_;
  ItemSize cells_{1, 1};
  Cell cell_{0, 0};  // where the outline is
};

}  // namespace satchelry
