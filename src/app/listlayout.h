#pragma once

// How the list view draws the ID column and sizes its columns.

#include <QRect>
#include <QStyledItemDelegate>
#include <vector>

class QFontMetrics;
class QTableView;

namespace satchelry {

// The ID column is 35 pixels wide and shows the row picture before the ID. The standard
// drawing pads both and leaves no room for "10" and above; this one sets the text right
// beside the picture, whose right edge is transparent, so every ID up to "254" is whole.
class IdColumnDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  struct Layout {
    QRect picture;
    QRect text;  // as wide as the text
  };
  static constexpr int kPictureSize = 16;
  static Layout LayOut(const QRect& cell, const QFontMetrics& metrics, const QString& id);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

// The widths of the list's columns when the list is fitted to its view, from the room the
// view has and the width each column's widest text needs (ID first, as the list's columns).
// Every column lies inside the room, so nothing scrolls sideways and the ID, DMAX and DACT
// columns, which get what they need, are always in view. Item base, Style and Location share
// the rest in proportion to their needs, growing when there is more room; the From file
// column gets its need out of what they leave, shrinking first when the room is short (its
// whole path shows under the mouse); when even the three do not fit, they shrink together
// and the From file column is left none. The offset column stays hidden.
std::vector<int> FittedColumnWidths(int room, const std::vector<int>& needs);

// Lays out the view's columns: the classic widths, or fitted to the view and its rows.
void LayOutColumns(QTableView& view, bool fitted);

}  // namespace satchelry
