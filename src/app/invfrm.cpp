#include "app/invfrm.h"

#include <QAction>
#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/application.h"
#include "app/mainform.h"
#include "commands/commands.h"
#include "editing/positionedit.h"

namespace satchelry {
namespace {

constexpr int kMinimumWidth = 330;
constexpr const char* kInventoryHint =
    "Drag an item to move it, or pick it with the arrow keys and Space.";

}  // namespace

Tinvfrm::Tinvfrm(Application& app) : app_(app) {
  setupUi(this);
  setWindowFlag(Qt::Tool);
  ipic = new InventoryPicture(app, this);
  ipic->setObjectName("ipic");
  Layout1->insertWidget(0, ipic, 1);
  auto* bar = new QHBoxLayout;
  ipageprev = new QPushButton("< Page Up", this);
  ipageprev->setObjectName("ipageprev");
  ipage = new QLabel(this);
  ipage->setObjectName("ipage");
  ipage->setAlignment(Qt::AlignCenter);
  ipagenext = new QPushButton("Page Down >", this);
  ipagenext->setObjectName("ipagenext");
  for (QPushButton* button : {ipageprev, ipagenext}) button->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(ipageprev);
  bar->addWidget(ipage, 1);
  bar->addWidget(ipagenext);
  Layout1->insertLayout(0, bar);
  connect(ipageprev, &QPushButton::clicked, this, [this] {
    if (ipic->ShownPage() && *ipic->ShownPage() > 0) ipic->ShowPage(*ipic->ShownPage() - 1);
  });
  connect(ipagenext, &QPushButton::clicked, this,
          [this] { ipic->ShowPage(ipic->ShownPage().value_or(0) + 1); });
  connect(ipic, &InventoryPicture::pageShown, this, &Tinvfrm::ShowPageBar);
  ShowPageBar();
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  QMenu* picture = MainMenu1->addMenu("&Picture");
  picture->setObjectName("Picture1");
  Savepicture1 = picture->addAction("&Save picture...");
  Savepicture1->setObjectName("Savepicture1");
  Layout1->setMenuBar(MainMenu1);
  connect(Savepicture1, &QAction::triggered, this, &Tinvfrm::Savepicture1Click);
  connect(ipic, &InventoryPicture::said, this, &Tinvfrm::Say);
  // The line keeps a height of three lines, so that the picture never moves while the player
  // drags; the window is wide enough for every message in three.
  istatus->setFixedHeight(3 * istatus->fontMetrics().lineSpacing() + 2);
  istatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setMinimumWidth(kMinimumWidth);
  Say(kInventoryHint);
  connect(ipic, &InventoryPicture::moveRequested, this, &Tinvfrm::ipicMoveRequested);
  connect(ipic, &InventoryPicture::rowPicked, this, [this](int row) { app_.Form1->PickRow(row); });
}

void Tinvfrm::Refresh() {
  ipic->Refresh();
  QStringList broken;
  for (const std::string& said : BrokenPlaces(app_.table, ipic->Items()))
    broken << QString::fromStdString(said);
  // A slot the picture has no box for is the picture's own gap.
  for (const DrawnItem& item : ipic->Items()) {
    const QString name =
        QString::fromStdString(RowName(app_.table.rows[static_cast<std::size_t>(item.row)]));
    if (item.place == DrawnPlace::kWorn && ipic->ItemRect(item.row).isEmpty()) {
      broken << name + " is worn in a slot the picture has no box for (" +
                    QString::fromStdString(
                        TextsOf(app_.table.rows[static_cast<std::size_t>(item.row)]).location) +
                    ").";
    }
  }
  ibroken->setText(broken.join('\n'));
  ibroken->setVisible(!broken.isEmpty());
}

void Tinvfrm::ShowPageBar() {
  const auto page = ipic->ShownPage();
  for (QWidget* w : std::initializer_list<QWidget*>{ipage, ipageprev, ipagenext})
    w->setVisible(page.has_value());
  if (!page) return;
  const QString title = ipic->PageTitle(*page);
  ipage->setText(QString("Page %1 of %2").arg(*page + 1).arg(ipic->PageCount()) +
                 (title.isEmpty() ? QString() : ": " + title));
  ipageprev->setEnabled(*page > 0);
  ipagenext->setEnabled(*page + 1 < ipic->PageCount());
}

void Tinvfrm::showEvent(QShowEvent* event) {
  place_.Showing(this);
  QWidget::showEvent(event);
}

void Tinvfrm::hideEvent(QHideEvent* event) {
  place_.Hiding(this);
  QWidget::hideEvent(event);
}

void Tinvfrm::Say(const QString& text) {
  istatus->setText(text);
  istatus->setToolTip(text);
}

void Tinvfrm::TableReset(int selectedRow) {
  if (isVisible()) Refresh();
  ipic->SetSelectedRow(selectedRow);
  Say(kInventoryHint);
}

void Tinvfrm::ShareKeys(const QList<QAction*>& actions) { addActions(actions); }

void Tinvfrm::ipicMoveRequested(int row, Container container, Cell cell) {
  // A row added from an item file and not yet saved moves in the table: the save writes it
  // there, and no file is touched until then.
  const bool inTable =
      app_.table.rows[static_cast<std::size_t>(row)].source == RowSource::kItemFile;
  const auto moved = commands::Move(app_.tracked, app_.table, row, container, cell,
                                    inTable ? ItemFileWrite::kLeave : ItemFileWrite::kWrite);
  // The list's texts change, and the picture, which follows the list while it is shown, is
  // laid out once for them.
  app_.Form1->Items().TextsChanged();
  if (!isVisible()) Refresh();
  ipic->SetSelectedRow(row);
  if (!moved) {
    Say("Not moved: " + QString::fromStdString(moved.error().message));
  } else {
    Say(inTable ? QString("Moved in the table: the character is not saved yet, and the save writes "
                          "it there.")
                : QString(kPositionSaved));
  }
}

void Tinvfrm::Savepicture1Click() {
  const auto path = app_.gui.SaveFile(this, {.title = "Save picture",
                                             .filter = "PNG picture (*.png)|*.png",
                                             .defaultSuffix = "png",
                                             .promptOverwrite = true});
  if (!path) return;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ipic->Render(2).save(&buffer, "PNG");
  const Bytes bytes(png.begin(), png.end());
  const std::string file = path->toStdString();
  // The dialog asked before an existing file is replaced.
  const auto written = commands::SavePicture(app_.tracked, file, bytes);
  istatus->setText(written ? "The picture was saved to \"" + *path + "\"."
                           : QString::fromStdString(written.error().message));
  if (!written) app_.gui.Message(this, QString::fromStdString(written.error().message));
}

}  // namespace satchelry
