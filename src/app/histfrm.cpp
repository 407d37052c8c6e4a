/*
 * Lists the stored versions of the open character and puts a chosen one back. The list is filled
 * each time the window is shown and again after a restore has been tried. Every table item carries
 * its version number as user data, and the restore reads the number from there, not from the row's
 * position. The restore button is enabled only while something is selected.
 */
#include "app/histfrm.h"

#include <QFontMetrics>
#include <QHeaderView>

#include "app/application.h"
#include "app/mainform.h"
#include "commands/commands.h"

namespace satchelry {

Thistfrm::Thistfrm(Application& app) : app_(app) {
  setupUi(this);
  FixToolWindow(520, 281);
  hlist->verticalHeader()->hide();
  hlist->horizontalHeader()->setHighlightSections(false);
  hlist->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // One line a version, its time whole; a long operation shows whole under the mouse.
  const QFontMetrics metrics = hlist->fontMetrics();
  hlist->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
  hlist->setColumnWidth(0, 50);
  hlist->setColumnWidth(1, metrics.horizontalAdvance("0000-00-00 00:00:00 UTC") + 12);
  hlist->setColumnWidth(3, metrics.horizontalAdvance("not written") + 12);
  hlist->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  hlist->setWordWrap(false);
  connect(Button1, &QPushButton::clicked, this, &Thistfrm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Thistfrm::Button2Click);
  // Enabling follows the selection, so a refill that empties the table has to disable the button
  // itself as well.
  connect(hlist, &QTableWidget::itemSelectionChanged, this,
          [this] { Button1->setEnabled(!hlist->selectedItems().isEmpty()); });
}

void Thistfrm::showEvent(QShowEvent* event) {
  FormShow();
  ToolDialog::showEvent(event);
}

void Thistfrm::FormShow() {
  // Clearing first means that the early returns below, for no open character or an unreadable
  // history, leave no rows of an earlier fill to restore from.
  hlist->setRowCount(0);
  Button1->setEnabled(false);
  const std::string& path = app_.table.state.path;
  if (path.empty()) return;
  auto versions = commands::Versions(app_.history, path);
  if (!versions) {
    Label1->setText(QString::fromStdString(versions.error().message));
    return;
  }
  Label1->setText(
      versions->empty()
          ? "This editor has replaced no version of the character yet."
          : "Versions this editor replaced, newest first. Restore writes the chosen one back.");
  hlist->setRowCount(static_cast<int>(versions->size()));
  for (int row = 0; row < hlist->rowCount(); ++row) {
    const Version& v = (*versions)[static_cast<std::size_t>(row)];
    // A damaged version says so in its row, and why under the mouse.
    const QString state = QString::fromStdString(VersionState(v));
    const QString texts[] = {QString::number(v.number), QString::fromStdString(v.time),
                             QString::fromStdString(v.operation),
                             v.damage.empty() ? state : QString("damaged")};
    for (int column = 0; column < 4; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      item->setToolTip(column == 3 ? state : texts[column]);
      // The number goes on all four cells of the row, so whichever selected item comes first
      // identifies the version.
      item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(v.number));
      // The table takes ownership of the item here, and deletes it when the rows are cleared.
      hlist->setItem(row, column, item);
    }
  }
}

void Thistfrm::Button1Click() {
  const QList<QTableWidgetItem*> chosen = hlist->selectedItems();
  if (chosen.isEmpty()) return;
  const std::uint64_t number = chosen.constFirst()->data(Qt::UserRole).toULongLong();
  // The restore is handed over as a callable; the number is copied into it, while the path is read
  // from the table only when it runs.
  app_.Form1->TakeBack(this, "Restore version " + QString::number(number), [this, number] {
    return commands::Restore(app_.history, app_.table.state.path, number);
  });
  // Filled again whether or not the restore succeeded, which also drops the old selection.
  FormShow();
}

void Thistfrm::Button2Click() { accept(); }

}  // namespace satchelry
