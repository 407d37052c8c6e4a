#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include "model/itemtable.h"

namespace satchelry {

// Shows the core item table in the list view; the table itself is owned by the application.
class ItemTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ItemTableModel(ItemTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Call around any change of the table's rows.
  void BeginChange() { beginResetModel(); }
  void EndChange() { endResetModel(); }
  // Call after a write changed rows' texts but not the rows themselves: the selection stays.
  void TextsChanged() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }

 private:
  ItemTable& table_;
  QIcon rowIcon_;
};

// Column headers and widths of the list view, ID first.
inline constexpr int kListColumnCount = 8;
extern const char* const kListColumnHeaders[kListColumnCount];
extern const int kListColumnWidths[kListColumnCount];
// A stash of pages adds a column after them: the page of each item.
inline constexpr int kPageColumn = kListColumnCount;
inline constexpr int kPageColumnWidth = 40;

}  // namespace satchelry
