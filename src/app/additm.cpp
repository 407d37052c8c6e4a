/*
 * Lets the user pick a container and a cell for an added item, then hands both to the placing
 * command. The position lives in outline_: the arrow buttons and the container choice change it
 * through PlaceOutline, which refreshes the two labels and the grid picture with it. Prepare and
 * SetItemFile supply the outline's size, the taken cells and the item file before OK is pressed.
 * OK writes through the tracked file service and closes the window only on success.
 */
#include "app/additm.h"

#include <QMouseEvent>

#include "app/application.h"
#include "app/mainform.h"
#include "app/windowstyle.h"
#include "commands/commands.h"
#include "items/adding.h"

namespace satchelry {

Tadditm::Tadditm(Application& app) : app_(app) {
  setupUi(this);
  // A system menu and a minimize box, no resizing.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(369, 316);
  Button1->setDefault(true);
  SetPlacementData(*pbox);
  // Set before pboxChange is connected below, so this first text does not run it.
  pbox->setEditText(kKeptLocation);
  grid_ = std::make_unique<GridView>(Image1, shp);

  connect(Button1, &QPushButton::clicked, this, &Tadditm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Tadditm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &Tadditm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &Tadditm::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &Tadditm::Button5Click);
  // A container is chosen only when its button becomes the chosen one.
  connect(o1, &QRadioButton::toggled, this, [this](bool on) {
    if (on) o1Click();
  });
  connect(o2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) o2Click();
  });
  connect(o3, &QRadioButton::toggled, this, [this](bool on) {
    if (on) o3Click();
  });
  connect(o4, &QRadioButton::toggled, this, [this](bool on) {
    if (on) o4Click();
  });
  connect(pbox, &QComboBox::editTextChanged, this, &Tadditm::pboxChange);
}

void Tadditm::showEvent(QShowEvent* event) {
  place_.Showing(this);
  QDialog::showEvent(event);
}

void Tadditm::hideEvent(QHideEvent* event) {
  place_.Hiding(this);
  QDialog::hideEvent(event);
}

void Tadditm::mousePressEvent(QMouseEvent* event) {
  // A press that a child ignores also arrives here, in this window's coordinates; childAt tells it
  // from one on the bare background.
  if (childAt(event->position().toPoint()) == nullptr) Button1Click();
  QDialog::mousePressEvent(event);
}

void Tadditm::Prepare(ItemSize outline, CellsByContainer taken) {
  grid_->SetTaken(std::move(taken));
  grid_->SizeOutline(outline);
}

void Tadditm::SetItemFile(const std::string& path) {
  itemFile_ = path;
  idir->setText(QString::fromStdString(path));
}

Container Tadditm::ChosenContainer() const { return CheckedContainer({o1, o2, o3, o4}); }

void Tadditm::PlaceOutline(Cell cell) {
  outline_ = cell;
  xpos->setText(QString::number(cell.column));
  ypos->setText(QString::number(cell.row));
  grid_->PlaceOutline(cell.row, cell.column);
}

void Tadditm::MoveOutline(Move move) {
  // The step starts from outline_, not from the labels' text, and takes the outline's cells and
  // the open file's stash into account, since both bear on where the outline may go.
  PlaceOutline(MoveWithinGrid(outline_, move, ChosenContainer(), grid_->OutlineCells(),
                              StashOf(app_.table.state)));
}

void Tadditm::Button2Click() { MoveOutline(Move::kUp); }
void Tadditm::Button3Click() { MoveOutline(Move::kDown); }
void Tadditm::Button4Click() { MoveOutline(Move::kRight); }
void Tadditm::Button5Click() { MoveOutline(Move::kLeft); }

void Tadditm::ChooseContainer(Container container, QSize visible) {
  grid_->ShowContainer(container, visible);
  // A cell of the container shown before may not exist in the new one, so each switch starts again
  // at column 0, row 0.
  PlaceOutline({0, 0});
}

// The add window shows the Belt as a strip one cell high.
void Tadditm::o1Click() { ChooseContainer(Container::kInventory, {298, 122}); }
void Tadditm::o2Click() { ChooseContainer(Container::kStash, {181, 122}); }
void Tadditm::o3Click() { ChooseContainer(Container::kBelt, {124, 32}); }
void Tadditm::o4Click() { ChooseContainer(Container::kHoradrimCube, {94, 122}); }

void Tadditm::pboxChange() {
  // The arrows and containers count only while the box holds kKeptLocation; any other text, typed
  // or picked, disables all eight controls.
  const bool kept = pbox->currentText() == kKeptLocation;
  for (QWidget* control :
       {static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button3),
        static_cast<QWidget*>(Button4), static_cast<QWidget*>(Button5), static_cast<QWidget*>(o1),
        static_cast<QWidget*>(o2), static_cast<QWidget*>(o3), static_cast<QWidget*>(o4)}) {
    control->setEnabled(kept);
  }
}

void Tadditm::Button1Click() {
  // Container and cell are passed even when their controls are disabled; ChosenPlacement carries
  // the choice made in the box.
  auto placed = commands::PlaceAdded(app_.tracked, app_.table, itemFile_, ChosenPlacement(*pbox),
                                     ChosenContainer(), outline_);
  if (!placed) {
    app_.gui.Message(this, QString::fromStdString(placed.error().message));
    // The window stays open with its choices intact, so OK can be tried again.
    return;
  }
  tval->setText(QString::number(*placed));
  app_.Form1->Items().TextsChanged();  // the placed row shows where it now lies
  accept();
}

}  // namespace satchelry
