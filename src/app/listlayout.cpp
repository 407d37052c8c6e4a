#include "app/listlayout.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <numeric>

#include "app/itemtablemodel.h"

namespace satchelry {
namespace {

enum Column {
  kId = 0,
  kBase = 1,
  kStyle = 2,
  kLocation = 3,
  kDmax = 4,
  kDact = 5,
  kFrom = 6,
  kOffset = 7
};

// The standard delegate's padding of a cell's text: a margin on each side and the grid line.
int TextPadding(const QWidget* view) {
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  return 2 * margin + 1;
}

}  // namespace

IdColumnDelegate::Layout IdColumnDelegate::LayOut(const QRect& cell, const QFontMetrics& metrics,
                                                  const QString& id) {
  const QRect picture(cell.left(), cell.top() + (cell.height() - kPictureSize) / 2, kPictureSize,
                      kPictureSize);
  const QRect text(picture.right() + 1, cell.top(), metrics.horizontalAdvance(id), cell.height());
  return {picture, text};
}

void IdColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The background and selection as the other cells have them, then picture and ID.
  const QString id = item.text;
  item.text.clear();
  item.icon = QIcon();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

  const Layout layout = LayOut(option.rect, option.fontMetrics, id);
  index.data(Qt::DecorationRole).value<QIcon>().paint(painter, layout.picture);
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  painter->save();
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(option.font);
  painter->drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, id);
  painter->restore();
}

std::vector<int> FittedColumnWidths(int room, const std::vector<int>& needs) {
  std::vector<int> widths = needs;
  widths[kOffset] = 0;
  const int names = needs[kBase] + needs[kStyle] + needs[kLocation];
  const int left = std::max(0, room - needs[kId] - needs[kDmax] - needs[kDact]);
  widths[kFrom] = std::clamp(left - names, 0, needs[kFrom]);
  const int shared = left - widths[kFrom];
  if (names <= 0) return widths;
  // Whole pixels in proportion; the last column takes what rounding leaves.
  int given = 0;
  for (const int column : {kBase, kStyle}) {
    widths[column] = static_cast<int>(static_cast<long long>(shared) * needs[column] / names);
    given += widths[column];
  }
  widths[kLocation] = shared - given;
  return widths;
}

void LayOutColumns(QTableView& view, bool fitted) {
  std::vector<int> widths(kListColumnWidths, kListColumnWidths + kListColumnCount);
  if (fitted) {
    const QFontMetrics cells = view.fontMetrics();
    const QFontMetrics headers = view.horizontalHeader()->fontMetrics();
    const int padding = TextPadding(&view);
    const QAbstractItemModel& model = *view.model();
    std::vector<int> needs(kListColumnCount, 0);
    // Room for the picture and the widest ID a list can hold, whatever the rows are now.
    needs[kId] = IdColumnDelegate::LayOut({}, cells, "254").text.right() + 2;
    for (int column = kBase; column <= kFrom; ++column) {
      int widest = headers.horizontalAdvance(model.headerData(column, Qt::Horizontal).toString());
      for (int row = 0; row < model.rowCount(); ++row) {
        widest =
            std::max(widest, cells.horizontalAdvance(model.index(row, column).data().toString()));
      }
      needs[column] = widest + padding;
    }
    int room = view.maximumViewportSize().width();
    if (model.columnCount() > kPageColumn) room -= kPageColumnWidth;
    const int rowsHeight = model.rowCount() * view.verticalHeader()->defaultSectionSize();
    if (rowsHeight > view.maximumViewportSize().height() - view.horizontalHeader()->height()) {
      room -= view.verticalScrollBar()->sizeHint().width();
    }
    widths = FittedColumnWidths(room, needs);
  }
  for (int column = 0; column < kListColumnCount; ++column)
    view.setColumnWidth(column, widths[column]);
  if (view.model()->columnCount() > kPageColumn) view.setColumnWidth(kPageColumn, kPageColumnWidth);
  // A fitted list has nothing past the view's edge to scroll to, and neither has one with no
  // rows, only empty headers.
  view.setHorizontalScrollBarPolicy(
      fitted || view.model()->rowCount() == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

}  // namespace satchelry
