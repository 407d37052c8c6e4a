#include "app/editem.h"

#include <QHeaderView>

#include "app/application.h"
#include "app/mainform.h"
#include "commands/commands.h"
#include "editing/properties.h"
#include "model/nametables.h"

namespace satchelry {

Teditem::Teditem(Application& app) : app_(app) {
  setupUi(this);
  FixToolWindow(464, 286);
  Button1->setDefault(true);
  for (std::size_t i = 0; i < kItemTypeCount; ++i) {
    idesign->addItem(QString::fromStdString(ItemTypeName(static_cast<std::uint16_t>(i << 4))));
  }
  ListView1->setColumnWidth(0, 30);
  ListView1->setColumnWidth(1, 200);
  // The list's two columns are wider than the view by a few pixels; the list takes no rows, so
  // a scroll bar would only scroll an empty header.
  ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListView1->verticalHeader()->hide();
  connect(Button1, &QPushButton::clicked, this, &Teditem::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Teditem::Button2Click);
  connect(isock, &QSpinBox::valueChanged, this, [this](int count) {
    if (isock->isEnabled()) ios->setChecked(count != 0);
  });
}

void Teditem::Button1Click() {
  // A rarity typed that is no entry of the list, or none at all, leaves the quality byte.
  const int rarity = irare->findText(irare->currentText(), Qt::MatchExactly);
  const int row = app_.Form1->EditedRow();
  ItemTableModel& items = app_.Form1->Items();
  items.BeginChange();
  // A record of 1.07 and later takes its sockets as a count; the Socketed box follows it.
  const std::optional<unsigned> sockets =
      isock->isEnabled() ? std::optional<unsigned>(static_cast<unsigned>(isock->value()))
                         : std::nullopt;
  const bool socketed = sockets ? *sockets != 0 : ios->isChecked();
  auto changes = EditorChanges(
      app_.table, row,
      {ioi->isChecked(), socketed, imax->text().toStdString(), iactu->text().toStdString(),
       rarity >= 0 ? std::optional<int>(rarity) : std::nullopt,
       ieth->isEnabled() ? std::optional<bool>(ieth->isChecked()) : std::nullopt, sockets});
  auto saved = changes ? commands::SaveProperties(app_.tracked, app_.table, row, *changes)
                       : Result<std::string>(std::unexpected(changes.error()));
  items.EndChange();
  if (app_.Form1->PageControl1->currentWidget() != app_.Form1->editpage) {
    app_.Form1->aptlist1->selectRow(row);
  }
  if (!saved) {
    app_.gui.Message(this, QString::fromStdString(saved.error().message));
    return;
  }
  app_.gui.Message(this, QString::fromStdString(*saved));
  accept();
}

void Teditem::Button2Click() { reject(); }

}  // namespace satchelry
