#include "app/itemtablemodel.h"

#include "app/pictures.h"

namespace satchelry {

const char* const kListColumnHeaders[kListColumnCount] = {
    "ID", "Item base", "Style", "Location", "DMAX", "DACT", "From file", ""};
const int kListColumnWidths[kListColumnCount] = {35, 150, 100, 89, 45, 45, 150, 0};

ItemTableModel::ItemTableModel(ItemTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), rowIcon_(SatchelPicture(16)) {}

int ItemTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int ItemTableModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return kListColumnCount + (HasPages(table_.state.stash) ? 1 : 0);
}

QVariant ItemTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ItemRow& row = table_.rows[static_cast<std::size_t>(index.row())];
  // A stash's page, from 1 as the game numbers them, after the list's own columns.
  if (index.column() == kPageColumn) {
    return role == Qt::DisplayRole && row.page ? QVariant(QString::number(*row.page + 1))
                                               : QVariant();
  }
  if (role == Qt::DisplayRole) {
    const std::string text =
        index.column() == 0 ? TextsOf(row).id : SubItem(row, index.column() - 1);
    return QString::fromStdString(text);
  }
  if (role == Qt::DecorationRole && index.column() == 0) return rowIcon_;
  // A fitted list may cut a long text; the whole one shows under the mouse, with a stack's
  // size.
  if (role == Qt::ToolTipRole && index.column() < kListColumnCount - 1) {
    const std::string text =
        index.column() == 0 ? TextsOf(row).id : SubItem(row, index.column() - 1);
    const auto quantity = QuantityOf(row.record, FieldsOf(row));
    QString tip = QString::fromStdString(text);
    if (quantity) tip += (tip.isEmpty() ? "" : "\n") + QString("Quantity: %1").arg(*quantity);
    if (!tip.isEmpty()) return tip;
  }
  return {};
}

QVariant ItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount()) {
    return {};
  }
  if (section == kPageColumn) return QString("Page");
  return QString::fromLatin1(kListColumnHeaders[section]);
}

}  // namespace satchelry
