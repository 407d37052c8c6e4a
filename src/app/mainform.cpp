#include "app/mainform.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "app/aboutfrm.h"
#include "app/additm.h"
#include "app/application.h"
#include "app/cfgfrm.h"
#include "app/discfrm.h"
#include "app/editem.h"
#include "app/exitem.h"
#include "app/histfrm.h"
#include "app/invfrm.h"
#include "app/libfrm.h"
#include "app/listlayout.h"
#include "app/pictures.h"
#include "app/savefrm.h"
#include "app/splashfrm.h"
#include "app/transfrm.h"
#include "app/windowstyle.h"
#include "commands/commands.h"
#include "editing/properties.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "model/latersave.h"
#include "model/nametables.h"
#include "model/opencharacter.h"
#include "model/programinfo.h"

namespace satchelry {
namespace {

constexpr int kClientWidth = 421;
constexpr int kClientHeight = 345;
constexpr int kStatusBarHeight = 19;
constexpr int kNoticeWidth = 200;
constexpr int kRowHeight = 17;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TForm1::TForm1(Application& app) : app_(app), model_(app.table) {
  setupUi(this);
  setWindowIcon(SatchelPicture(32));
  setAcceptDrops(true);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  aptlist1->setModel(&model_);
  aptlist1->verticalHeader()->hide();
  aptlist1->verticalHeader()->setDefaultSectionSize(kRowHeight);
  aptlist1->horizontalHeader()->setHighlightSections(false);
  aptlist1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  aptlist1->setIconSize(QSize(IdColumnDelegate::kPictureSize, IdColumnDelegate::kPictureSize));
  aptlist1->setItemDelegateForColumn(0, new IdColumnDelegate(aptlist1));
  aptlist1->horizontalHeader()->setMinimumSectionSize(0);
  // The columns follow the rows when the list is fitted to the view.
  connect(&model_, &QAbstractItemModel::modelReset, this, &TForm1::LayoutColumns);
  connect(aptlist1, &QWidget::customContextMenuRequested, this, &TForm1::ShowPopupMenu);

  StatusBar1->setFixedHeight(kStatusBarHeight);
  StatusBar1->setSizeGripEnabled(false);
  notice_ = new QLabel(kStatusNotice, StatusBar1);
  notice_->setObjectName("StatusPanel1");
  notice_->setFixedWidth(kNoticeWidth);
  StatusBar1->addWidget(notice_);

  // Escape extracts while the items page is in front, wherever the keyboard focus is in the
  // window (the page's tab included), when extracting is possible.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (PageControl1->currentWidget() == mainpage && Button1->isEnabled()) Button1->click();
  });

  // The info page takes no input, but reads as plain text rather than greyed out.
  QPalette info = infopage->palette();
  for (const auto role : {QPalette::WindowText, QPalette::Text}) {
    info.setColor(QPalette::Disabled, role, info.color(QPalette::Active, role));
  }
  infopage->setPalette(info);

  // The keys a desktop player expects: Ctrl+O, Ctrl+S, F1; Delete on the items page.
  Opencharacter1->setShortcut(QKeySequence::Open);
  Savecharacter1->setShortcut(QKeySequence::Save);
  About1->setShortcut(QKeySequence(Qt::Key_F1));
  auto* remove = new QShortcut(QKeySequence::Delete, this);
  remove->setContext(Qt::WindowShortcut);
  connect(remove, &QShortcut::activated, this, [this] {
    if (PageControl1->currentWidget() == mainpage && Button5->isEnabled()) Button5->click();
  });

  // Undo and Redo with the keys of every desktop program; they follow the history as it changes.
  Undo1->setShortcut(QKeySequence::Undo);
  Redo1->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  connect(Undo1, &QAction::triggered, this, &TForm1::Undo1Click);
  connect(Redo1, &QAction::triggered, this, &TForm1::Redo1Click);
  connect(History1, &QAction::triggered, this, &TForm1::History1Click);
  Viewinventory1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  connect(Viewinventory1, &QAction::triggered, this, &TForm1::Viewinventory1Click);
  connect(Edit1, &QMenu::aboutToShow, this, &TForm1::RefreshUndo);
  app_.history.SetOnChange([this](const std::string&) { RefreshUndo(); });

  connect(Opencharacter1, &QAction::triggered, this, &TForm1::Opencharacter1Click);
  connect(Quit1, &QAction::triggered, this, &TForm1::Quit1Click);
  connect(Savecharacter1, &QAction::triggered, this, &TForm1::Savecharacter1Click);
  // A button, its Command menu entry and its pop-up entry run the same handler.
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Exportitem1, &QAction::triggered, this, &TForm1::Button1Click);
  connect(Extractselecteditem1, &QAction::triggered, this, &TForm1::Button1Click);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Deleteitem1, &QAction::triggered, this, &TForm1::Button5Click);
  connect(Delteselecteditem1, &QAction::triggered, this, &TForm1::Button5Click);
  connect(Configuration1, &QAction::triggered, this, &TForm1::Configuration1Click);
  connect(Transfertinventory1, &QAction::triggered, this, &TForm1::Transfertinventory1Click);
  connect(About1, &QAction::triggered, this, &TForm1::About1Click);
  connect(Disclamer1, &QAction::triggered, this, &TForm1::Disclamer1Click);
  connect(VisittheofficialSatchelrywebsite1, &QAction::triggered, this,
          &TForm1::VisittheofficialSatchelrywebsite1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Additem1, &QAction::triggered, this, &TForm1::Button2Click);
  connect(Addfromlibrary1, &QAction::triggered, this, &TForm1::Addfromlibrary1Click);
  connect(Movetootherfile1, &QAction::triggered, this, &TForm1::Movetootherfile1Click);
  connect(Additem2, &QAction::triggered, this, &TForm1::Button2Click);
  connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(Edititem1, &QAction::triggered, this, &TForm1::Button6Click);
  connect(Editselecteditem1, &QAction::triggered, this, &TForm1::Button6Click);
  SetUpPositionPage();

  PageControl1->setCurrentWidget(mainpage);
  ShowCharacterState();
  LayoutColumns();
  setFixedSize(kClientWidth, MainMenu1->sizeHint().height() + kClientHeight);
}

void TForm1::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QMainWindow::showEvent(event);
  LayoutColumns();
  // The splash, once the main window is on screen; it takes the input until it closes. A
  // character named on the command line opens after it.
  if (!event->spontaneous()) {
    QTimer::singleShot(0, this, [this] {
      app_.gui.ShowModal(app_.splashfrm.get());
      if (!openAtStart_.empty()) OpenCharacterAt(std::exchange(openAtStart_, {}));
    });
  }
}

void TForm1::LayoutColumns() {
  // The settings window is made after this one; until then the list has the classic widths.
  LayOutColumns(*aptlist1, app_.cfgfrm != nullptr && app_.cfgfrm->ListOptimisation());
}

int TForm1::SelectedRow() const {
  const QModelIndexList rows = aptlist1->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.constFirst().row();
}

int TForm1::EditedRow() const {
  if (PageControl1->currentWidget() == editpage && ChosenRow() >= 0) return ChosenRow();
  return SelectedRow();
}

void TForm1::ShowCharacterState() {
  const CharacterState& state = app_.table.state;
  fdir->setText(Text(state.path));
  lseek->setText(QString::number(state.listOffset));
  in->setText(QString::number(state.itemCount));
  ledition->setText(state.edition ? "Edition : " + Text(EditionName(*state.edition)) : QString());
}

void TForm1::ShowPopupMenu(const QPoint& at) {
  PopupMenu1->popup(aptlist1->viewport()->mapToGlobal(at));
}

void TForm1::Opencharacter1Click() {
  const auto path = app_.gui.OpenFile(
      this, {.title = "Open Diablo2 caracter",
             .filter = "Diablo2 caracter (*.d2s)|*.d2s|Stash file (*.d2i *.sss *.d2x)|*.d2i *.sss "
                       "*.d2x|All files (*)|*"});
  if (path) OpenCharacterAt(path->toStdString());
}

void TForm1::OpenCharacterAt(const std::string& path) {
  // The file is read and checked before anything on screen changes, so a failed open keeps
  // the character that was open.
  if (!ReadCharacter(path)) return;
  if (app_.cfgfrm->BackupPrompt()) {
    app_.gui.Message(this,
                     "A backup of your character will now be created, select where do you "
                     "want to save it.");
    const auto backup =
        app_.gui.SaveFile(this, {.title = "Create character backup",
                                 .filter = "Character backup (*.bak)|*.bak",
                                 .startPath = Text(BackupSuggestion(app_.table.state.path))});
    if (backup) {
      auto copied = commands::Backup(app_.files, app_.table.state.path, backup->toStdString());
      if (!copied) app_.gui.Message(this, Text(copied.error().message));
    }
  }
  EnableCharacterCommands();
}

bool TForm1::ReadCharacter(const std::string& path) {
  auto opened = commands::Open(app_.files, path);
  if (!opened) {
    app_.gui.Message(this, Text(opened.error().message));
    return false;
  }
  model_.BeginChange();
  app_.table = std::move(*opened);
  model_.EndChange();
  ibox->clear();
  PageControl1->setCurrentWidget(mainpage);
  ShowCharacterState();
  RefreshUndo();
  if (!app_.table.state.writable) app_.gui.Message(this, Text(ReadOnlyMessage(app_.table.state)));
  return true;
}

void TForm1::ReloadCharacter() { ReadCharacter(app_.table.state.path); }

void TForm1::OpenAtStart(const std::string& path) { openAtStart_ = path; }

void TForm1::RefreshUndo() {
  const std::string& path = app_.table.state.path;
  std::optional<Version> undo, redo;
  // With the history off no write is kept, so nothing is offered to take back or write again.
  const bool keeping = app_.history.Settings().enabled;
  const QString off =
      keeping ? QString()
              : QString(
                    "The history is off (Options > Configuration): writes keep no version "
                    "to take back.");
  Undo1->setToolTip(off);
  Redo1->setToolTip(off);
  if (!path.empty() && keeping) {
    if (auto next = app_.history.NextWrites(path)) {
      undo = next->undo;
      redo = next->redo;
    }
  }
  Undo1->setEnabled(undo.has_value());
  Undo1->setText(undo ? "&Undo " + Text(undo->operation) : QString("&Undo"));
  Redo1->setEnabled(redo.has_value());
  Redo1->setText(redo ? "&Redo " + Text(redo->operation) : QString("&Redo"));
  History1->setEnabled(!path.empty() && !app_.history.Settings().folder.empty());
}

void TForm1::TakeBack(QWidget* owner, const QString& what,
                      const std::function<Result<Version>()>& write) {
  if (app_.table.state.path.empty()) {
    app_.gui.Message(owner, "No character is open: open one first.");
    return;
  }
  // Taking a write back reads the character again: what was never saved would go.
  if (HasUnsavedRows(app_.table) &&
      !app_.gui.Confirm(owner,
                        what +
                            " reads the character again from its file: the items added or deleted "
                            "since it was last saved will be dropped. Go on ?",
                        "WARNING", kYesNoWarning | kDefaultButtonNo)) {
    return;
  }
  const auto done = write();
  if (!done && done.error().code != ErrorCode::kUnconfirmed) {
    app_.gui.Message(owner, Text(done.error().message));
    RefreshUndo();
    return;
  }
  ReloadCharacter();
  if (!done) {
    app_.gui.Message(owner, Text(done.error().message));
    return;
  }
  StatusBar1->showMessage(what + ": " + Text(done->operation), 10000);
  app_.invfrm->Say(what + ": " + Text(done->operation) + ".");
}

void TForm1::Undo1Click() {
  TakeBack(this, "Undo", [this] { return commands::Undo(app_.history, app_.table.state.path); });
}

void TForm1::Redo1Click() {
  TakeBack(this, "Redo", [this] { return commands::Redo(app_.history, app_.table.state.path); });
}

void TForm1::History1Click() { app_.gui.ShowModal(app_.histfrm.get()); }

void TForm1::Addfromlibrary1Click() { app_.gui.ShowModal(app_.libfrm.get()); }

// The selected item goes to another file in one step; the file open is read again after it.
void TForm1::Movetootherfile1Click() {
  const int row = SelectedRow();
  if (row < 0) {
    app_.gui.Message(this, Text(kNoItemSelected));
    return;
  }
  if (app_.table.rows != app_.table.inFile) {
    app_.gui.Message(this,
                     "Save the character first: the item is carried from the file as it is "
                     "on the disk, and what the table holds that is not saved would be "
                     "lost.");
    return;
  }
  const auto destination = app_.gui.OpenFile(
      this, {.title = "Move to other file",
             .filter = "Diablo2 caracter (*.d2s)|*.d2s|Stash file (*.d2i *.sss *.d2x)|*.d2i *.sss "
                       "*.d2x|All files (*)|*"});
  if (!destination) return;
  const std::string what = RowName(app_.table.rows[static_cast<std::size_t>(row)]);
  auto given = commands::Give(app_.tracked, app_.table, row, destination->toStdString(), {});
  if (!given) {
    app_.gui.Message(this, Text(given.error().message));
    ReloadCharacter();
    return;
  }
  ReloadCharacter();
  QString done = Text(what) + " is now in \"" + *destination +
                 "\": " + (given->paged ? QString("page %1, ").arg(given->page + 1) : QString()) +
                 "the " + Text(ContainerName(given->container)) +
                 QString(", column %1, row %2.").arg(given->cell.column).arg(given->cell.row);
  for (const std::string& note : given->added.notes) done += "\n" + Text(note);
  app_.gui.Message(this, done);
}

void TForm1::Viewinventory1Click() {
  app_.invfrm->Refresh();
  app_.invfrm->ipic->SetSelectedRow(SelectedRow());
  app_.invfrm->show();
  app_.invfrm->raise();
  app_.invfrm->activateWindow();
}

void TForm1::FollowInInventory() {
  Tinvfrm* inventory = app_.invfrm.get();
  const auto redraw = [inventory] {
    if (inventory->isVisible()) inventory->Refresh();
  };
  connect(&model_, &QAbstractItemModel::modelReset, inventory,
          [this, inventory] { inventory->TableReset(SelectedRow()); });
  connect(&model_, &QAbstractItemModel::dataChanged, inventory, redraw);
  connect(&model_, &QAbstractItemModel::rowsInserted, inventory, redraw);
  connect(&model_, &QAbstractItemModel::rowsRemoved, inventory, redraw);
  connect(aptlist1->selectionModel(), &QItemSelectionModel::selectionChanged, inventory,
          [this, inventory] { inventory->ipic->SetSelectedRow(SelectedRow()); });
  inventory->ShareKeys({Undo1, Redo1, Savecharacter1, About1, Viewinventory1});
}

void TForm1::PickRow(int row) {
  aptlist1->selectRow(row);
  if (PageControl1->currentWidget() == editpage && row < ibox->count()) ibox->setCurrentIndex(row);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) paths << url.toLocalFile();
  event->acceptProposedAction();
  DropFiles(paths);
}

void TForm1::DropFiles(const QStringList& paths) {
  const QString what =
      "Drop one character (.d2s) or stash file to open it, or one item file (.d2i) to add it.";
  if (paths.size() != 1 || paths.constFirst().isEmpty()) {
    app_.gui.Message(this, what);
    return;
  }
  const QString& path = paths.constFirst();
  const QFileInfo file(path);
  if (file.isDir()) {
    app_.gui.Message(this, "\"" + path + "\" is a folder. " + what);
  } else if (const auto character = commands::OpensAsCharacter(app_.files, path.toStdString());
             !character) {
    app_.gui.Message(this, Text(character.error().message));
  } else if (*character) {
    // A save or a stash by its first bytes (a shared stash is a .d2i too), or a .d2s.
    OpenCharacterAt(path.toStdString());
  } else if (file.suffix().compare("d2i", Qt::CaseInsensitive) == 0) {
    AddItemAt(path);
  } else {
    app_.gui.Message(this, "\"" + path + "\" is neither a character nor an item file. " + what);
  }
}

void TForm1::EnableCharacterCommands() {
  for (QWidget* control : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                           static_cast<QWidget*>(Button5), static_cast<QWidget*>(Button6),
                           static_cast<QWidget*>(ibox)}) {
    control->setEnabled(true);
  }
  for (QAction* command : {Savecharacter1, Additem1, Addfromlibrary1, Exportitem1, Deleteitem1,
                           Movetootherfile1, Edititem1}) {
    command->setEnabled(true);
  }
}

void TForm1::Savecharacter1Click() { app_.gui.ShowModal(app_.savefrm.get()); }

void TForm1::Button1Click() {
  const int row = SelectedRow();
  if (auto allowed = CheckExtractable(app_.table, row); !allowed) {
    app_.gui.Message(this, Text(allowed.error().message));
    return;
  }
  app_.exitem->iname->setText(Text(TextsOf(app_.table.rows[static_cast<std::size_t>(row)]).base));
  app_.gui.ShowModal(app_.exitem.get());
}

void TForm1::Button5Click() {
  // An item in a socket goes only with its parent: refused before the question, and the
  // selection stays.
  if (const int row = SelectedRow(); IsRow(app_.table, row)) {
    if (auto alone = CheckNotInASocket(app_.table, app_.table.rows[static_cast<std::size_t>(row)]);
        !alone) {
      app_.gui.Message(this, Text(alone.error().message));
      return;
    }
  }
  if (!app_.gui.Confirm(this, "Do you really want to delete this item ?", "WARNING",
                        kYesNoWarning | kDefaultButtonNo)) {
    return;
  }
  model_.BeginChange();
  auto deleted = DeleteSelectedItem(app_.table, SelectedRow());
  model_.EndChange();
  if (!deleted) app_.gui.Message(this, Text(deleted.error().message));
}

void TForm1::Quit1Click() {
  if (app_.gui.Confirm(this, "Do you really want to quit ?", "WARNING", kYesNoWarning)) close();
}

void TForm1::Configuration1Click() { app_.gui.ShowModal(app_.cfgfrm.get()); }
void TForm1::Transfertinventory1Click() { app_.gui.ShowModal(app_.transfrm.get()); }
void TForm1::About1Click() { app_.gui.ShowModal(app_.aboutfrm.get()); }
void TForm1::Disclamer1Click() { app_.gui.ShowModal(app_.discfrm.get()); }
void TForm1::VisittheofficialSatchelrywebsite1Click() { OpenWebSite(app_.gui, this); }

void TForm1::Button6Click() {
  auto loaded = LoadItemProperties(app_.table, EditedRow());
  if (!loaded) {
    app_.gui.Message(this, Text(loaded.error().message));
    return;
  }
  Teditem& editor = *app_.editem;
  // A flag byte that is neither value leaves its box as it was.
  if (loaded->identified) editor.ioi->setChecked(*loaded->identified);
  if (loaded->socketed) editor.ios->setChecked(*loaded->socketed);
  editor.edname->setText(Text(loaded->base));
  // The window shows a durability as its number, 0 for an indestructible item.
  const auto box = [](const std::optional<std::uint16_t>& value) {
    return value ? QString::number(*value) : QString();
  };
  editor.imax->setText(box(loaded->maxDurability));
  editor.iactu->setText(box(loaded->currentDurability));
  // A compact record holds no rarity and no durability: their controls are off for it.
  editor.irare->setEnabled(loaded->hasQuality);
  // A stack's size, to read: the editor does not change it.
  editor.Label8->setVisible(loaded->quantity.has_value());
  editor.iqty->setVisible(loaded->quantity.has_value());
  editor.iqty->setText(loaded->quantity ? QString::number(*loaded->quantity) : QString());
  editor.imax->setEnabled(loaded->hasDurability);
  editor.iactu->setEnabled(loaded->hasDurability);
  // From 1.07 on: the ethereal flag, and the sockets as a count, which the Socketed box follows.
  editor.ieth->setEnabled(loaded->ethereal.has_value());
  editor.ieth->setChecked(loaded->ethereal.value_or(false));
  const unsigned sockets = loaded->sockets.value_or(0);
  editor.isock->setRange(0, static_cast<int>(std::max(loaded->maxSockets, sockets)));
  editor.isock->setValue(static_cast<int>(sockets));
  editor.isock->setEnabled(loaded->socketsChange);
  editor.Label10->setEnabled(loaded->socketsChange);
  editor.ios->setEnabled(!loaded->sockets.has_value());
  const int rarity = loaded->quality ? *loaded->quality : -1;
  editor.irare->setCurrentIndex(rarity < editor.irare->count() ? rarity : -1);
  // The Style the list shows: a crafted item of 1.07 and later has a name the rarity list has
  // not, so none of the list is chosen, and a Save keeps it.
  editor.irare->setEditText(rarity >= 0 ? Text(loaded->style) : QString());
  editor.idesign->setEditText(Text(loaded->base));
  // A long name shows from its start, as the player reads it, not scrolled to its end.
  for (QComboBox* box : {editor.irare, editor.idesign}) box->lineEdit()->setCursorPosition(0);
  app_.gui.ShowModal(&editor);
}

void TForm1::Button2Click() {
  // The dialog starts where the last item file came from or went to.
  const QString start = app_.lastItemFolder.isEmpty() ? QString() : app_.lastItemFolder + "/";
  const auto path = app_.gui.OpenFile(this, {.title = "Add Diablo2 item",
                                             .filter = "Diablo2 item file(*.d2i)|*.d2i",
                                             .startPath = start});
  if (path) AddItemAt(*path);
}

void TForm1::AddItemAt(const QString& path) {
  AddOptions options;
  model_.BeginChange();
  auto added = commands::AddToTable(app_.files, app_.table, path.toStdString(), options);
  model_.EndChange();
  // Realm data the character's version cannot hold goes only when the player says so.
  if (!added && added.error().code == ErrorCode::kRealmData &&
      app_.gui.Confirm(this, Text(added.error().message) + "\n\nAdd it without its realm data ?",
                       "WARNING", kYesNoWarning | kDefaultButtonNo)) {
    options.dropRealmData = true;
    model_.BeginChange();
    added = commands::AddToTable(app_.files, app_.table, path.toStdString(), options);
    model_.EndChange();
  }
  ShowCharacterState();
  if (!added) {
    if (added.error().code != ErrorCode::kRealmData)
      app_.gui.Message(this, Text(added.error().message));
    return;
  }
  app_.lastItemFolder = QFileInfo(path).absolutePath();
  // A conversion is told, with what it changes; a fresh id alone is no news.
  if (added->converted) {
    QStringList notes;
    for (const std::string& note : added->notes) notes << Text(note);
    app_.gui.Message(this, notes.join("\n"));
  }
  if (!added->sizeKnown) app_.gui.Message(this, kUnknownSize);
  Tadditm& window = *app_.additm;
  window.SetItemFile(path.toStdString());
  // The added item's row; those of the items in its sockets follow it.
  int newRow = static_cast<int>(app_.table.rows.size()) - 1;
  while (newRow > 0 && IsSocketChild(app_.table.rows[static_cast<std::size_t>(newRow)])) --newRow;
  window.Prepare(added->outline, CellsTaken(app_.table, newRow));
  app_.gui.ShowModal(&window);
}

}  // namespace satchelry
