/*
 * Draws the character's items over the worn slots and container grids, and turns mouse and
 * keyboard input into picks and move requests. Refresh lays the table out into items_, whose
 * indices are the table's row numbers; drawing, hit tests and focus all take their boxes from
 * ItemRect, in fixed drawing units that ToWidget scales to the widget. A carried item starts with
 * a press or Space, is checked at each new place by CarryTo, and ends in Drop, which only emits a
 * request. Refresh has to run after the table changes, since items_ is a layout made earlier.
 */
#include "app/inventorypicture.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/application.h"
#include "editing/grid.h"
#include "editing/positionedit.h"
#include "model/gamesave.h"
#include "model/nametables.h"
#include "model/stashfile.h"

namespace satchelry {
namespace {

constexpr int C = InventoryPicture::kCell;

// The worn slots where the game's inventory screen draws them, the character facing the
// player: the weapon hand and its ring on the screen's left, the shield hand and its ring on
// the right, the head above the body, the neck beside the head, the belt below the body,
// gloves and boots at the bottom corners. Each is named as the item table's Location names it
// (the game's slot 4, the weapon, is "Left hand" there).
struct Slot {
  WornSlot slot;
  QRectF box;
  const char* label = nullptr;  // where the Location name is too long to stand over the box
  bool secondSet = false;       // the expansion's second weapon set, from 1.07 on
};
const Slot kSlots[] = {
    {WornSlot::kLeftHand, {8, 22, 2 * C, 4 * C}},
    // The expansion's second weapon set, beside the first (from 1.07 on).
    {WornSlot::kLeftHandSecondSet, {76, 22, 2 * C, 4 * C}, "Left hand 2", true},
    {WornSlot::kRightHandSecondSet, {296, 22, 2 * C, 4 * C}, "Right hand 2", true},
    {WornSlot::kHead, {186, 22, 2 * C, 2 * C}},
    {WornSlot::kNeck, {256, 36, C, C}},
    {WornSlot::kRightHand, {364, 22, 2 * C, 4 * C}},
    {WornSlot::kBody, {186, 100, 2 * C, 3 * C}},
    {WornSlot::kGlove, {8, 164, 2 * C, 2 * C}},
    {WornSlot::kLeftWrist, {136, 206, C, C}},
    {WornSlot::kBelt, {186, 206, 2 * C, C}},
    {WornSlot::kRightWrist, {268, 206, C, C}},
    {WornSlot::kFoot, {364, 164, 2 * C, 2 * C}},
};

struct GridBox {
  Container container;
  const char* label;
  QPointF origin;
  int columns, rows;
};
using Grids = std::array<GridBox, 4>;
// The grids of a character whose Stash has that size: beside the Horadrim cube and the Belt,
// or, when it is wider than 6 columns (10 x 10 in the remaster), with the two stacked at its
// right.
Grids GridsOf(StashSize stash) {
  const int columns = static_cast<int>(stash.columns), rows = static_cast<int>(stash.rows);
  const bool wide = columns > 6;
  // The column right of a wide Stash starts 10 units past its edge: for 10 columns, at 18 + 10 *
  // C. The Belt there stands 20 units below the cube's four rows, which leaves room for its label.
  const qreal right = 8 + C * columns + 10;
  return {{
      {Container::kInventory, "Inventory", {8, 258}, 10, 4},
      {Container::kStash, "Stash", {8, 398}, columns, rows},
      {Container::kHoradrimCube, "Horadrim cube", wide ? QPointF(right, 398) : QPointF(196, 398), 3,
       4},
      {Container::kBelt, "Belt", wide ? QPointF(right, 398 + C * 4 + 20) : QPointF(297, 398), 4, 4},
  }};
}

GridBox GridOfContainer(const Grids& grids, Container container) {
  for (const GridBox& g : grids) {
    if (g.container == container) return g;
  }
  // A container without a grid here falls back to the first, the Inventory.
  return grids[0];
}

const Slot* SlotOf(std::optional<WornSlot> worn) {
  for (const Slot& s : kSlots) {
    // An empty optional equals no slot, so an item that is not worn ends in a null pointer.
    if (worn == s.slot) return &s;
  }
  return nullptr;
}

QRectF CellsRect(const GridBox& g, Cell cell, ItemSize size) {
  return {g.origin.x() + C * cell.column, g.origin.y() + C * cell.row,
          static_cast<qreal>(C * size.width), static_cast<qreal>(C * size.height)};
}

int RarityOf(const ItemRow& row) {
  const auto quality = FieldsOf(row).quality;
  return quality ? static_cast<int>(*quality) : 2;  // a record without one draws as Normal
}

// Weighs the channels by how bright they look, to choose white or black text. The blue (0, 114,
// 178) comes to about 87 and gets white; the yellow (240, 228, 66) comes to about 213 and gets
// black.
bool Dark(const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue() < 140; }

// The n-th of `count` gems on an item, in rows from its top-left corner, as large as lets them
// all fit beside its rarity letter (top right) and above its name (bottom line).
QRectF GemDot(const QRectF& parent, int nth, int count) {
  constexpr qreal kMargin = 3, kLetter = 11, kName = 12, kGap = 1.5;
  const QRectF area = parent.adjusted(kMargin, kMargin, -kMargin - kLetter, -kMargin - kName);
  // n dots need n * d + (n - 1) * gap, so one gap is added to the length before dividing by d +
  // gap: a width of 20 holds (20 + 1.5) / 9.5, so 2 dots of size 8.
  const auto fits = [&](qreal d, int& columns) {
    // At least one column, even where the area is too narrow, because the position below divides
    // by this number.
    columns = std::max(1, static_cast<int>((area.width() + kGap) / (d + kGap)));
    const int rows = static_cast<int>((area.height() + kGap) / (d + kGap));
    return static_cast<qint64>(columns) * rows >= count;
  };
  // The size shrinks from 8 in quarter steps until all dots fit; the lower bound ends the search
  // when they never do. The last call of fits also leaves the column count used below.
  qreal d = 8;
  int columns = 1;
  while (d > 0.5 && !fits(d, columns)) d -= 0.25;
  // Dots run left to right, then down: with 2 columns, dot 3 is the second one of the second row.
  return {area.left() + (nth % columns) * (d + kGap), area.top() + (nth / columns) * (d + kGap), d,
          d};
}

}  // namespace

QColor RarityColour(int rarity) {
  // Okabe and Ito's palette for the four that matter most, greys for the rest.
  static const QColor colours[] = {QColor(0x88, 0x88, 0x88), QColor(0xAA, 0xAA, 0xAA),
                                   QColor(0xD9, 0xD9, 0xD9), QColor(0xF7, 0xF7, 0xF7),
                                   QColor(0x00, 0x72, 0xB2), QColor(0x00, 0x9E, 0x73),
                                   QColor(0xF0, 0xE4, 0x42), QColor(0xE6, 0x9F, 0x00),
                                   QColor(0xD5, 0x5E, 0x00)};  // 8: crafted, from 1.07 on
  // A rarity outside 0 to 8 takes the colour of the nearer end instead of reading past the table;
  // RarityLetter does the same.
  return colours[std::clamp(rarity, 0, 8)];
}

QString RarityLetter(int rarity) {
  // T: a set item; Cr: a crafted one
  static const char* letters[] = {"C", "D", "", "S", "M", "T", "R", "U", "Cr"};
  return letters[std::clamp(rarity, 0, 8)];
}

InventoryPicture::InventoryPicture(Application& app, QWidget* parent) : QWidget(parent), app_(app) {
  // Key events arrive only with the focus, which both Tab and a click can give.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(kWidth / 2, kHeight / 2);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void InventoryPicture::Refresh() {
  ++layouts_;
  // Kept to tell at the end whether the shown page changed, since the page count may be different
  // now.
  const std::optional<std::size_t> before = page_;
  pageCount_ = 0;
  pageTitles_.clear();
  if (HasPages(app_.table.state.stash)) {
    const auto& frame = app_.table.state.stashFrame;
    pageCount_ = frame ? frame->pages.size() : 0;
    for (std::size_t p = 0; p < pageCount_; ++p) {
      const StashPage& page = frame->pages[p];
      // A page without an item list has a fixed title; otherwise a shared stash shows the page's
      // gold, and another stash its stored name read as Latin-1.
      pageTitles_.push_back(
          !page.items ? QString("kept as it is")
          : app_.table.state.stash == StashKind::kSharedStash
              ? QString("%1 gold").arg(page.gold)
              : QString::fromLatin1(page.name.data(), static_cast<qsizetype>(page.name.size())));
    }
  }
  // Keeps the page where it can: page 4 of a stash that now has 3 pages becomes page 2, and a
  // first showing starts at 0. Without pages there is no page at all, which also keeps pageCount_
  // - 1 from wrapping below zero.
  page_ = pageCount_ == 0 ? std::nullopt
                          : std::optional<std::size_t>(std::min(page_.value_or(0), pageCount_ - 1));
  items_ = InventoryLayout(app_.table, page_);
  // Emitted after the new layout is in place, so a listener that asks for positions gets those of
  // the new page.
  if (page_ != before) emit pageShown();
  // Only an index past the new end is dropped; one still in range stays, whichever item has that
  // row now.
  if (selected_ >= static_cast<int>(items_.size())) selected_ = -1;
  if (focus_ >= static_cast<int>(items_.size())) focus_ = -1;
  // What was carried refers to a row and place of the old layout, so it cannot outlive it.
  carried_.reset();
  update();
}

// A row of -1 clears the selection but leaves the keyboard's focus where it was.
void InventoryPicture::SetSelectedRow(int row) {
  selected_ = row;
  if (row >= 0) focus_ = row;
  // An item of another page brings its page.
  if (row >= 0 && row < static_cast<int>(app_.table.rows.size())) {
    const auto& page = app_.table.rows[static_cast<std::size_t>(row)].page;
    if (page && page_ && *page != *page_) {
      ShowPage(*page);
      return;
    }
  }
  update();
}

void InventoryPicture::ShowPage(std::size_t page) {
  // Does nothing for a stash without pages, a page past the last or the page already shown, so
  // pageShown is emitted only for a real change.
  if (!page_ || page >= pageCount_ || page == *page_) return;
  page_ = page;
  items_ = InventoryLayout(app_.table, page_);
  carried_.reset();
  emit pageShown();
  update();
}

// An empty rectangle means the row is not drawn at present; drawing, hit tests and focus rely on
// that instead of looking at the kind of place again.
QRectF InventoryPicture::ItemRect(int row) const {
  if (row < 0 || row >= static_cast<int>(items_.size())) return {};
  const DrawnItem& item = items_[static_cast<std::size_t>(row)];
  switch (item.place) {
    case DrawnPlace::kGrid:
      return CellsRect(GridOfContainer(GridsOf(StashOf(app_.table.state)), item.container),
                       item.cell, item.size);
    case DrawnPlace::kWorn: {
      const Slot* slot = SlotOf(item.slot);
      return slot != nullptr ? slot->box : QRectF();
    }
    // A gem has no place of its own: it is found from its parent's box, and it is not drawn when
    // the parent is not.
    case DrawnPlace::kSocket: {
      const QRectF parent = ItemRect(item.parentRow);
      if (parent.isEmpty()) return {};
      int nth = 0;
      int count = 0;
      // Counts the parent's gems and those before this one. With the parent at row 5 and gems at
      // 6, 7 and 8, row 7 gets nth 1 of 3. Gems must come after their parent in the table, as the
      // search starts there.
      for (int r = item.parentRow + 1; r < static_cast<int>(items_.size()); ++r) {
        if (items_[static_cast<std::size_t>(r)].parentRow != item.parentRow) continue;
        nth += r < row;
        ++count;
      }
      return GemDot(parent, nth, count);
    }
    case DrawnPlace::kUnplaced:
    case DrawnPlace::kOtherPage:
      return {};
  }
  return {};
}

int InventoryPicture::Height() const {
  // kHeight allows for a Stash of kGridRows rows; each row beyond that adds one cell.
  return kHeight + C * static_cast<int>(StashOf(app_.table.state).rows - kGridRows);
}

QTransform InventoryPicture::ToWidget() const {
  // The smaller ratio fits the whole picture without distortion. In a widget twice as wide as
  // kWidth and exactly Height() tall the scale is 1, and half of kWidth is left free on either
  // side.
  const qreal scale =
      std::min(width() / static_cast<qreal>(kWidth), height() / static_cast<qreal>(Height()));
  QTransform t;
  // Set before the scale, so the margins are in widget pixels and are not scaled themselves.
  t.translate((width() - kWidth * scale) / 2, (height() - Height() * scale) / 2);
  t.scale(scale, scale);
  return t;
}

QPoint InventoryPicture::CellCenter(Container container, Cell cell) const {
  const QRectF r =
      CellsRect(GridOfContainer(GridsOf(StashOf(app_.table.state)), container), cell, {1, 1});
  return ToWidget().map(r.center()).toPoint();
}

QPoint InventoryPicture::ItemCenter(int row) const {
  return ToWidget().map(ItemRect(row).center()).toPoint();
}

int InventoryPicture::RowAt(QPointF units) const {
  // Gems first: they lie on their parent.
  for (int pass = 0; pass < 2; ++pass) {
    // Goes backwards because later rows are drawn over earlier ones; where two items overlap, the
    // one seen on top is found.
    for (int row = static_cast<int>(items_.size()) - 1; row >= 0; --row) {
      const bool gem = items_[static_cast<std::size_t>(row)].place == DrawnPlace::kSocket;
      if (gem == (pass == 0) && ItemRect(row).contains(units)) return row;
    }
  }
  return -1;
}

std::optional<std::pair<Container, Cell>> InventoryPicture::CellAt(QPointF units) const {
  for (const GridBox& g : GridsOf(StashOf(app_.table.state))) {
    const QRectF area(g.origin, QSizeF(C * g.columns, C * g.rows));
    if (area.contains(units)) {
      // Dividing by the cell size and dropping the fraction gives the cell: a point 2.5 cells
      // right of the origin and 1.2 below it is column 2, row 1.
      return std::pair{g.container, Cell{static_cast<int>((units.y() - g.origin.y()) / C),
                                         static_cast<int>((units.x() - g.origin.x()) / C)}};
    }
  }
  return std::nullopt;
}

void InventoryPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), palette().window());
  p.setTransform(ToWidget());
  Draw(p);
}

// Draws the same picture as the widget, but at the given scale and without margins, so the
// widget's size has no effect on it.
QImage InventoryPicture::Render(qreal scale) const {
  QImage image(QSize(kWidth, Height()) * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(palette().window().color());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  Draw(p);
  return image;
}

void InventoryPicture::Draw(QPainter& p) const {
  QFont small = font();
  small.setPixelSize(10);
  p.setFont(small);
  const QColor frame(58, 44, 32), slotFill(34, 34, 40), line(14, 14, 16);
  // The slots and the grids, empty; the second weapon set only for a character that has one.
  const CharacterState& state = app_.table.state;
  const bool secondSet = state.expansion && IsLaterVersion(state.saveVersion);
  for (const Slot& s : kSlots) {
    if (s.secondSet && !secondSet) continue;
    p.setPen(palette().windowText().color());
    p.drawText(QRectF(s.box.left() - 20, s.box.top() - 14, s.box.width() + 40, 12), Qt::AlignCenter,
               s.label != nullptr ? s.label : WornSlotName(s.slot));
    p.setPen(QPen(frame, 2));
    p.setBrush(slotFill);
    p.drawRect(s.box);
  }
  for (const GridBox& g : GridsOf(StashOf(app_.table.state))) {
    p.setPen(palette().windowText().color());
    p.drawText(QRectF(g.origin.x(), g.origin.y() - 14, C * g.columns, 12),
               Qt::AlignLeft | Qt::AlignVCenter, g.label);
    p.setPen(QPen(frame, 2));
    p.setBrush(slotFill);
    p.drawRect(QRectF(g.origin, QSizeF(C * g.columns, C * g.rows)));
    p.setPen(QPen(line, 1));
    for (int c = 1; c < g.columns; ++c)
      p.drawLine(QPointF(g.origin.x() + C * c, g.origin.y()),
                 QPointF(g.origin.x() + C * c, g.origin.y() + C * g.rows));
    for (int r = 1; r < g.rows; ++r)
      p.drawLine(QPointF(g.origin.x(), g.origin.y() + C * r),
                 QPointF(g.origin.x() + C * g.columns, g.origin.y() + C * r));
  }
  // The items: those in grids and on the body, then the gems on them.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const DrawnItem& item = items_[i];
      // The first pass takes everything but gems and the second only gems, so no later item can
      // cover a gem.
      if ((item.place == DrawnPlace::kSocket) != (pass == 1)) continue;
      const QRectF box = ItemRect(static_cast<int>(i));
      // Rows without a box are on another page or have no place; the second test keeps a layout
      // longer than the table from reading past its rows.
      if (box.isEmpty() || i >= app_.table.rows.size()) continue;
      const ItemRow& row = app_.table.rows[i];
      const QColor colour = RarityColour(RarityOf(row));
      if (item.place == DrawnPlace::kSocket) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(colour);
        p.drawEllipse(box);
        continue;
      }
      const QRectF inner = box.adjusted(1.5, 1.5, -1.5, -1.5);
      p.setPen(QPen(colour.darker(160), 1));
      p.setBrush(colour);
      p.drawRoundedRect(inner, 3, 3);
      if (item.outside || item.overlaps) {  // a broken place: hatched red
        p.setBrush(QBrush(QColor(200, 0, 0), Qt::BDiagPattern));
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawRect(inner);
      }
      p.setPen(Dark(colour) ? Qt::white : Qt::black);
      const QRectF text = inner.adjusted(2, 2, -2, -2);
      // Cut to the box's width with an ellipsis, as the names may be wider than a one-cell item.
      const QString name =
          p.fontMetrics().elidedText(QString::fromStdString(TextsOf(row).base), Qt::ElideRight,
                                     static_cast<int>(text.width()));
      p.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, name);
      p.drawText(text, Qt::AlignRight | Qt::AlignTop, RarityLetter(RarityOf(row)));
    }
  }
  // The selection, the keyboard's focus and what is carried.
  if (const QRectF box = ItemRect(selected_); !box.isEmpty()) {
    // A thin black line over a wide white one stays visible on light and dark item colours alike.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3));
    p.drawRect(box);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(box);
  }
  if (const QRectF box = ItemRect(focus_); !box.isEmpty() && hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette().highlight().color(), 1.5, Qt::DotLine));
    // Drawn 3 units outside the box, so that it does not hide the selection frame when both are on
    // one item.
    p.drawRect(box.adjusted(-3, -3, 3, 3));
  }
  if (carried_) {
    // The carried item itself is still drawn where it lies; only this tinted box, with the item's
    // size, shows the place it would take.
    const DrawnItem& item = items_[static_cast<std::size_t>(carried_->row)];
    const QColor colour = carried_->allowed ? QColor(0, 170, 60) : QColor(220, 0, 0);
    p.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 70));
    p.setPen(QPen(colour, 2.5));
    p.drawRect(CellsRect(GridOfContainer(GridsOf(StashOf(app_.table.state)), carried_->container),
                         carried_->cell, item.size));
  }
}

bool InventoryPicture::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // The event's position is in widget pixels, so it goes back through the inverse of the drawing
    // transform before the search.
    const int row = RowAt(ToWidget().inverted().map(QPointF(help->pos())));
    if (row < 0 || row >= static_cast<int>(app_.table.rows.size())) {
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    QToolTip::showText(help->globalPos(), ItemTip(app_.table.rows[static_cast<std::size_t>(row)]),
                       this);
    return true;
  }
  return QWidget::event(e);
}

QString InventoryPicture::ItemTip(const ItemRow& r) {
  // Only what the record holds: a line without a value is left out, as the list leaves it.
  const RowTexts t = TextsOf(r);
  QStringList lines{
      QString("Item %1 (%2)").arg(QString::fromStdString(t.id), QString::fromStdString(t.base))};
  for (const std::string* text : {&t.style, &t.location}) {
    if (!text->empty()) lines << QString::fromStdString(*text);
  }
  if (HoldsDurability(r) && !t.dmax.empty() && !t.dact.empty()) {
    lines << QString("DMAX %1, DACT %2")
                 .arg(QString::fromStdString(t.dmax), QString::fromStdString(t.dact));
  }
  if (const auto quantity = QuantityOf(r.record, FieldsOf(r)))
    lines << QString("Quantity: %1").arg(*quantity);
  lines << QString("Record: %1, %2 bytes")
               .arg(QString::fromUtf8(r.layout->name))
               .arg(r.layout->length);
  return lines.join('\n');
}

// Puts the carried item at a place, checks it and says the result; carried_ must be set. Mouse and
// keyboard both come through here, so the outline's colour, the message and the later drop rest on
// the same check.
void InventoryPicture::CarryTo(Container container, Cell cell) {
  const DrawnItem& item = items_[static_cast<std::size_t>(carried_->row)];
  if (byKeyboard_) {
    // The keys never take the outline past the grid's edges.
    const GridBox g = GridOfContainer(GridsOf(StashOf(app_.table.state)), container);
    // A 2-wide item in the 10-column Inventory stops at column 8. The inner max keeps the upper
    // bound from falling below 0 for an item larger than the grid, where std::clamp would be
    // undefined.
    cell.row = std::clamp(cell.row, 0, std::max(0, g.rows - static_cast<int>(item.size.height)));
    cell.column =
        std::clamp(cell.column, 0, std::max(0, g.columns - static_cast<int>(item.size.width)));
  }
  carried_->container = container;
  carried_->cell = cell;
  ++placeChecks_;
  const auto allowed = CheckMoveTo(app_.table, carried_->row, container, cell);
  carried_->checked = true;
  // Drop relies on this answer and does not check again.
  carried_->allowed = allowed.has_value();
  carried_->why = allowed ? QString() : QString::fromStdString(allowed.error().message);
  const QString place = QString("the %1, column %2, row %3")
                            .arg(QString::fromStdString(ContainerName(container)))
                            .arg(cell.column)
                            .arg(cell.row);
  if (byKeyboard_) {
    const QString keys = "Page Down or Page Up takes it to another grid.";
    emit said(allowed ? "Enter drops it here, in " + place + ". " + keys
                      : carried_->why + " " + keys);
  } else {
    emit said(allowed ? "Drop to move it to " + place + "." : carried_->why);
  }
  update();
}

void InventoryPicture::CarryToGrid(int step) {
  const Grids shown = GridsOf(StashOf(app_.table.state));
  const int grids = static_cast<int>(shown.size());
  // The search that follows has no end of its own: the carried container has to be one of the four
  // grids.
  int at = 0;
  while (shown[static_cast<std::size_t>(at)].container != carried_->container) ++at;
  // Wraps at both ends, as the remainder of a negative number is negative in C++: from grid 0 a
  // step of -1 gives (-1 + 4) % 4 = 3, and from grid 3 a step of 1 gives 0.
  const GridBox& g = shown[static_cast<std::size_t>(((at + step) % grids + grids) % grids)];
  // Its first place that takes it, row by row; the first cell, in red, where none does.
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.columns; ++c) {
      if (CheckMoveTo(app_.table, carried_->row, g.container, {r, c})) {
        // CarryTo checks the place once more, to record the answer and say it.
        CarryTo(g.container, {r, c});
        return;
      }
    }
  }
  CarryTo(g.container, {0, 0});
}

void InventoryPicture::SayWhyNotCarried(int row) {
  // An item that may be moved as such but is not in a grid, for example a worn one, gets the
  // general sentence; otherwise the check's own message is said.
  const auto movable = CheckMovable(app_.table, row);
  emit said(movable ? QString("Only an item in a grid can be picked up.")
                    : QString::fromStdString(movable.error().message));
}

void InventoryPicture::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const QPointF units = ToWidget().inverted().map(event->position());
  const int row = RowAt(units);
  pressed_ = event->position().toPoint();
  if (row < 0) return;
  focus_ = row;
  emit rowPicked(row);
  const DrawnItem& item = items_[static_cast<std::size_t>(row)];
  if (item.place == DrawnPlace::kGrid) {
    const auto at = CellAt(units);
    // Remembers which of the item's cells was pressed, so the item does not jump under the
    // pointer. Pressing row 2, column 5 of an item at row 1, column 4 gives {1, 1}; with the
    // pointer at row 3, column 7 the item's corner is then at {2, 6}.
    const Cell grab = at && at->first == item.container ? Cell{at->second.row - item.cell.row,
                                                               at->second.column - item.cell.column}
                                                        : Cell{0, 0};
    // Carried from the press on, but until the pointer has moved far enough it still counts as a
    // click.
    carried_ = Carried{row, item.container, item.cell, grab};
    byKeyboard_ = false;
  } else {
    SayWhyNotCarried(row);
  }
  update();
}

void InventoryPicture::mouseMoveEvent(QMouseEvent* event) {
  if (!carried_ || byKeyboard_ || !(event->buttons() & Qt::LeftButton)) return;
  // Less than 3 pixels of movement is taken for an unsteady click. Once a drag has begun the test
  // is skipped, so coming back to the start does not turn it into a click again.
  if (!carried_->dragged && (event->position().toPoint() - pressed_).manhattanLength() < 3) return;
  carried_->dragged = true;
  const auto at = CellAt(ToWidget().inverted().map(event->position()));
  if (!at) {
    // Off every grid the outline stays where it was, and a release there writes nothing.
    if (!carried_->offGrid) {
      carried_->offGrid = true;
      emit said("Release here to put it back.");
      update();
    }
    return;
  }
  const Cell cell{at->second.row - carried_->grab.row, at->second.column - carried_->grab.column};
  // Within one cell the place and what the line says stay as they are.
  if (carried_->checked && !carried_->offGrid && carried_->container == at->first &&
      carried_->cell == cell)
    return;
  carried_->offGrid = false;
  CarryTo(at->first, cell);
}

void InventoryPicture::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !carried_ || byKeyboard_) return;
  if (!carried_->dragged) {
    carried_.reset();  // a click: the item is only picked
    update();
    return;
  }
  if (carried_->offGrid) {
    carried_.reset();
    emit said("Put back.");
    update();
    return;
  }
  Drop();
}

void InventoryPicture::Drop() {
  // Copied and cleared before any signal goes out, so a listener that refreshes or repaints finds
  // nothing carried.
  const Carried carried = *carried_;
  carried_.reset();
  update();
  const DrawnItem& item = items_[static_cast<std::size_t>(carried.row)];
  if (carried.container == item.container && carried.cell == item.cell) {
    emit said("Put back.");  // where it lies: nothing to write
    return;
  }
  if (!carried.allowed) {
    emit said("Not moved: " + carried.why);
    return;
  }
  // The picture shows the old place until the table has changed and Refresh has run.
  emit moveRequested(carried.row, carried.container, carried.cell);
}

void InventoryPicture::MoveFocus(int dx, int dy) {
  // The nearest item whose centre lies that way.
  const QRectF from = ItemRect(focus_);
  // Without a focused item on view, the first drawn row gets the focus and the direction is
  // ignored; rowPicked is not emitted for it.
  if (from.isEmpty()) {
    for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
      if (!ItemRect(row).isEmpty()) {
        focus_ = row;
        break;
      }
    }
    update();
    return;
  }
  int best = -1;
  qreal bestDistance = 0;
  for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
    const QRectF to = ItemRect(row);
    if (row == focus_ || to.isEmpty() ||
        items_[static_cast<std::size_t>(row)].place == DrawnPlace::kSocket)
      continue;
    const QPointF d = to.center() - from.center();
    // The distance in the pressed direction; items level with the focus or behind it are left out
    // by the next line.
    const qreal along = d.x() * dx + d.y() * dy;
    if (along <= 0.5) continue;
    const qreal across = std::abs(d.x() * dy) + std::abs(d.y() * dx);
    // Sideways distance counts double, so items in line win. For Right, an item 60 across and
    // level scores 60, while one 30 across and 20 down scores 30 + 40 = 70.
    const qreal distance = along + 2 * across;
    if (best < 0 || distance < bestDistance) {
      best = row;
      bestDistance = distance;
    }
  }
  if (best >= 0) {
    focus_ = best;
    emit rowPicked(best);
  }
  update();
}

void InventoryPicture::keyPressEvent(QKeyEvent* event) {
  const int dx = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  const int dy = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
  // Escape during a drag with the mouse puts the item back; the release then writes nothing.
  if (carried_ && !byKeyboard_ && event->key() == Qt::Key_Escape) {
    carried_.reset();
    emit said("Put back.");
    update();
    return;
  }
  // Page Down and Page Up turn a stash's pages while nothing is carried.
  if (!carried_ && page_ && (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp)) {
    const bool next = event->key() == Qt::Key_PageDown;
    // Pages do not wrap: at the first or last one the key is used up without effect.
    if (next ? *page_ + 1 < pageCount_ : *page_ > 0) ShowPage(next ? *page_ + 1 : *page_ - 1);
    return;
  }
  // While the keyboard carries an item every key ends here, so none can move the focus or turn a
  // page under it.
  if (carried_ && byKeyboard_) {
    if (dx != 0 || dy != 0) {
      CarryTo(carried_->container, {carried_->cell.row + dy, carried_->cell.column + dx});
    } else if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) {
      CarryToGrid(event->key() == Qt::Key_PageDown ? 1 : -1);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      Drop();
    } else if (event->key() == Qt::Key_Escape) {
      carried_.reset();
      emit said("Put back.");
      update();
    }
    return;
  }
  if (dx != 0 || dy != 0) {
    MoveFocus(dx, dy);
    return;
  }
  if (event->key() == Qt::Key_Space && focus_ >= 0) {
    const DrawnItem& item = items_[static_cast<std::size_t>(focus_)];
    if (item.place != DrawnPlace::kGrid) {
      SayWhyNotCarried(focus_);
      return;
    }
    carried_ = Carried{focus_, item.container, item.cell};
    byKeyboard_ = true;
    // Starts at the item's own place, which checks it and says which keys to use; Enter straight
    // away just puts it back.
    CarryTo(item.container, item.cell);
    return;
  }
  // Keys without a use here go to the base class, which lets the parent widget have them.
  QWidget::keyPressEvent(event);
}

}  // namespace satchelry
