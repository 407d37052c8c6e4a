#include "app/itemtablemodel.h"

#include <QPainter>
#include <QPixmap>

namespace satchelry {

const char* const kListColumnHeaders[kListColumnCount] = {
    "ID", "Item base", "Style", "Location", "DMAX", "DACT", "From file", ""};
const int kListColumnWidths[kListColumnCount] = {35, 150, 100, 89, 45, 45, 150, 0};

namespace {

// The small satchel drawn before every row's ID.
QIcon SatchelIcon() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(70, 40, 15));
  painter.setBrush(QColor(150, 95, 45));
  painter.drawRoundedRect(QRectF(2.5, 5.5, 11, 9), 2, 2);
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(5.5, 1.5, 5, 7), 0, 180 * 16);
  painter.setBrush(QColor(220, 180, 60));
  painter.drawRect(QRectF(7, 8, 2, 2));
  return QIcon(picture);
}

}  // namespace

ItemTableModel::ItemTableModel(ItemTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), rowIcon_(SatchelIcon()) {}

int ItemTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int ItemTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kListColumnCount;
}

QVariant ItemTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ItemRow& row = table_.rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    const std::string& text = index.column() == 0 ? row.id : SubItem(row, index.column() - 1);
    return QString::fromStdString(text);
  }
  if (role == Qt::DecorationRole && index.column() == 0) return rowIcon_;
  // A fitted list may cut a long text; the whole one shows under the mouse.
  if (role == Qt::ToolTipRole && index.column() > 0 && index.column() < kListColumnCount - 1) {
    const std::string& text = SubItem(row, index.column() - 1);
    if (!text.empty()) return QString::fromStdString(text);
  }
  return {};
}

QVariant ItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kListColumnCount) {
    return {};
  }
  return QString::fromLatin1(kListColumnHeaders[section]);
}

}  // namespace satchelry
