// The main window's position page: where the chosen item lies, and moving it.

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <map>

#include "app/application.h"
#include "app/mainform.h"
#include "commands/commands.h"
#include "editing/positionedit.h"

namespace satchelry {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TForm1::SetUpPositionPage() {
  grid_ = std::make_unique<GridView>(Image1, shp);
  offGrid_ = new QLabel(Image1->parentWidget());
  offGrid_->setObjectName("offGrid");
  offGrid_->setWordWrap(true);
  offGrid_->setAlignment(Qt::AlignCenter);
  offGrid_->setStyleSheet("background-color: rgba(0, 0, 0, 200); color: white;");
  offGrid_->hide();
  ibox->setInsertPolicy(QComboBox::NoInsert);  // typing picks; it never adds an entry
  SetPlacementData(*pbox);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == editpage) editpageShow();
  });
  connect(ibox, &QComboBox::currentIndexChanged, this, &TForm1::iboxChange);
  // Text typed into the list that names no entry chooses no row.
  connect(ibox, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (ibox->findText(text, Qt::MatchExactly) < 0) chosen_ = -1;
  });
  connect(pbox, &QComboBox::editTextChanged, this, &TForm1::pboxChange);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
  connect(Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
  connect(Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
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
  // "Accept changes" is the page's default button. While the list of "Select item :" is open,
  // Enter picks its entry and nothing more: choosing an item is not accepting a place.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), editpage);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    enterKeys_.push_back(enter);
    // In "Select item :" Enter picks the entry typed (completed), and accepts nothing.
    connect(enter, &QShortcut::activated, this, [this] {
      if (ibox->hasFocus() || (ibox->lineEdit() != nullptr && ibox->lineEdit()->hasFocus())) {
        if (const int entry = ibox->findText(ibox->currentText(), Qt::MatchExactly); entry >= 0) {
          ibox->setCurrentIndex(entry);
        }
        return;
      }
      Button9->click();
    });
  }
  ibox->view()->installEventFilter(this);
  // After any write the page shows the place the file now holds, so that Accept never writes
  // back a place the page showed before it.
  connect(&model_, &QAbstractItemModel::dataChanged, this, [this] { ShowChosenPlace(false); });
  // The arrow keys move the outline as the buttons do while the grid has the keyboard.
  Image1->setFocusPolicy(Qt::StrongFocus);
  Image1->installEventFilter(this);
  pbox->setEditText("");
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::KeyPress && Button3->isEnabled()) {
    const std::map<int, QPushButton*> buttons = {{Qt::Key_Right, Button3},
                                                 {Qt::Key_Left, Button4},
                                                 {Qt::Key_Up, Button7},
                                                 {Qt::Key_Down, Button8}};
    if (const auto button = buttons.find(static_cast<QKeyEvent*>(event)->key());
        button != buttons.end()) {
      button->second->click();
      return true;
    }
  }
  if (watched == Image1 && event->type() == QEvent::MouseButtonPress) Image1->setFocus();
  if (watched == ibox->view() && event->type() == QEvent::Show) {
    for (QShortcut* enter : enterKeys_) enter->setEnabled(false);
  }
  // The list closes while the Enter that picked the entry is still being handled: Enter
  // accepts again only once that key is done with.
  if (watched == ibox->view() && event->type() == QEvent::Hide) {
    QTimer::singleShot(0, this, [this] {
      for (QShortcut* enter : enterKeys_) enter->setEnabled(true);
    });
  }
  return QMainWindow::eventFilter(watched, event);
}

int TForm1::ChosenRow() const {
  if (chosen_ < 0) return -1;
  // The row chosen, wherever it stands now; none once it has gone.
  return RowOfNumber(app_.table, chosenId_);
}

Container TForm1::ChosenContainer() const { return CheckedContainer({o1, o2, o3, o4}); }

void TForm1::editpageShow() {
  const QSignalBlocker quiet(ibox);
  ibox->clear();
  for (const ItemRow& row : app_.table.rows) {
    const RowTexts texts = TextsOf(row);
    ibox->addItem(Text(texts.base + "   [" + texts.location + "]"));
  }
  ibox->setCurrentIndex(-1);
  ibox->setEditText("Click here to select item");
  chosen_ = -1;
}

void TForm1::iboxChange(int index) {
  if (!IsRow(app_.table, index)) {
    chosen_ = -1;
    return;
  }
  chosen_ = index;
  chosenId_ = app_.table.rows[static_cast<std::size_t>(index)].number;
  ShowChosenPlace(true);
}

void TForm1::ShowChosenPlace(bool tellUnknownSize) {
  const int chosen = ChosenRow();
  if (chosen < 0) return;
  const ItemRow& row = app_.table.rows[static_cast<std::size_t>(chosen)];
  iid->setText(Text(TextsOf(row).id));
  // An item kept in a grid or the potion belt is placed in a grid; others show where they are.
  pbox->setEditText(IsKept(row) ? QString(kKeptLocation)
                                : Text(TextsOf(row).location));  // runs pboxChange
  if (pbox->currentText() == kKeptLocation) ShowFilePlace(tellUnknownSize);
}

void TForm1::SetPositionControlsEnabled(bool enabled) {
  for (QWidget* control :
       {static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4),
        static_cast<QWidget*>(Button7), static_cast<QWidget*>(Button8),
        static_cast<QWidget*>(Button10), static_cast<QWidget*>(o1), static_cast<QWidget*>(o2),
        static_cast<QWidget*>(o3), static_cast<QWidget*>(o4)}) {
    control->setEnabled(enabled);
  }
}

void TForm1::pboxChange() { SetPositionControlsEnabled(pbox->currentText() == kKeptLocation); }

void TForm1::PlaceOutline(Cell place) {
  outline_ = place;
  xpos->setText(QString::number(place.column));
  ypos->setText(QString::number(place.row));
  grid_->PlaceOutline(place.row, place.column);
  // A place a record holds past the grid's edge is said in words, over the picture, and no
  // part of the outline is drawn on the frame.
  const Container container = ChosenContainer();
  const StashSize stash = StashOf(app_.table.state);
  const bool inside = CheckInsideGrid(container, place, grid_->OutlineCells(), stash).has_value();
  // An expansion character's Stash is larger from 1.07 on; the picture shows 6 x 4 of it.
  const ItemSize cells = grid_->OutlineCells();
  const bool pictured =
      inside && place.row + static_cast<int>(cells.height) <= static_cast<int>(kGridRows) &&
      (container != Container::kStash || place.column + static_cast<int>(cells.width) <=
                                             static_cast<int>(GridOf(Container::kStash).columns));
  if (!pictured) shp->hide();
  offGrid_->setVisible(!pictured);
  if (pictured) return;
  offGrid_->setText((inside
                         ? QString("Column %1, row %2 of the %3: past the picture's 6 x 4 cells.")
                         : QString("Column %1, row %2 lies outside the %3's grid."))
                        .arg(place.column)
                        .arg(place.row)
                        .arg(Text(ContainerName(container))));
  const QRect picture = Image1->geometry();
  offGrid_->setGeometry(picture.x(), picture.bottom() - 30, picture.width(), 31);
  offGrid_->raise();
}

void TForm1::MoveOutline(Move move) {
  const Cell now = MoveWithinGrid(outline_, move, ChosenContainer(), grid_->OutlineCells(),
                                  StashOf(app_.table.state));
  PlaceOutline(now);
}

void TForm1::Button3Click() { MoveOutline(Move::kRight); }
void TForm1::Button4Click() { MoveOutline(Move::kLeft); }
void TForm1::Button7Click() { MoveOutline(Move::kUp); }
void TForm1::Button8Click() { MoveOutline(Move::kDown); }

void TForm1::ChooseContainer(Container container) {
  const ContainerGrid grid = GridOf(container, StashOf(app_.table.state));
  grid_->ShowContainer(container, {grid.pictureWidth, kGridPictureHeight});
  PlaceOutline({0, 0});
  tsize->setText(QString::number(grid.columns - 1));
}

void TForm1::o1Click() { ChooseContainer(Container::kInventory); }
void TForm1::o2Click() { ChooseContainer(Container::kStash); }
void TForm1::o3Click() { ChooseContainer(Container::kBelt); }
void TForm1::o4Click() { ChooseContainer(Container::kHoradrimCube); }

void TForm1::Button10Click() { ShowFilePlace(true); }

void TForm1::ShowFilePlace(bool tell) {
  const int row = ChosenRow();
  auto restored = RestorePosition(app_.table, row);
  if (!restored) {
    if (tell) app_.gui.Message(this, Text(restored.error().message));
    return;
  }
  tval->setText(QString::number(restored->positionByte));
  grid_->SetTaken(CellsTaken(app_.table, row));
  // The container first: choosing another one puts the outline back at row 0, column 0.
  QRadioButton* const radios[] = {o1, o2, o3, o4};
  radios[static_cast<int>(restored->container)]->setChecked(true);
  grid_->SizeOutline(restored->size.value_or(ItemSize{1, 1}));
  PlaceOutline(restored->place);
  if (!restored->size && tell) app_.gui.Message(this, kUnknownSize);
}

void TForm1::Button9Click() {
  const Cell place = outline_;
  auto written = commands::Accept(app_.tracked, app_.table, ChosenRow(), place,
                                  ChosenPlacement(*pbox), ChosenContainer());
  if (!written) {
    app_.gui.Message(this, Text(written.error().message));
    return;
  }
  model_.TextsChanged();  // a potion out of the belt now shows where it lies
  tval->setText(QString::number(*written));
  app_.gui.Message(this, kPositionSaved);
}

}  // namespace satchelry
