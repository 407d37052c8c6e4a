// The main window: its items page, its position page, its menus and keys, and what every window
// shares.

#include "app/windowtest.h"
#include "model/itemtree.h"
#include "support/latervectors.h"
#include "support/treevectors.h"

using namespace satchelry;
using namespace satchelry::test;

class MainFormTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

  void windowTextsAndGeometry() {
    TForm1& f = form();
    f.show();
    QCOMPARE(f.windowTitle(), QString("Satchelry V0.4alpha"));
    QCOMPARE(f.size().width(), 421);
    QCOMPARE(f.size().height() - f.MainMenu1->height(), 345);
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.StatusBar1->height(), 19);
    QCOMPARE(f.findChild<QLabel*>("StatusPanel1")->width(), 200);

    const struct {
      QWidget* widget;
      QRect geometry;
      QString text;
      QString tip;
      bool enabled;
    } controls[] = {
        {f.PageControl1, {0, 8, 417, 313}, "", "", true},
        {f.aptlist1, {8, 8, 393, 241}, "", "", true},
        {f.Button2, {8, 256, 65, 25}, "&Add item", "Add an item to the inventory", false},
        {f.Button1, {80, 256, 65, 25}, "&Extract item", "Export/Save selected item", false},
        {f.Button5, {152, 256, 65, 25}, "&Delete item", "Delete selected item", false},
        {f.Button6, {224, 256, 179, 25}, "Edit &item", "", false},
        {f.fdir, {40, 28, 337, 13}, "", "", false},  // on the disabled info page
    };
    for (const auto& c : controls) {
      QCOMPARE(c.widget->geometry(), c.geometry);
      if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) QCOMPARE(b->text(), c.text);
      QCOMPARE(c.widget->toolTip(), c.tip);
      QCOMPARE(c.widget->isEnabled(), c.enabled);
    }
    QCOMPARE(f.PageControl1->count(), 3);
    QCOMPARE(f.PageControl1->tabText(0), QString("Inventory items list"));
    QCOMPARE(f.PageControl1->tabText(1), QString("View/Edit inventory position"));
    QCOMPARE(f.PageControl1->tabText(2), QString("Info inventaire"));
    QCOMPARE(f.PageControl1->currentWidget(), f.mainpage);
    QVERIFY(!f.infopage->isEnabled());
    QCOMPARE(f.in->text(), QString("0"));
    QCOMPARE(f.lseek->text(), QString("0"));
    QCOMPARE(f.fdir->text(), QString(""));
    QVERIFY(f.lseek->isHidden());
    QVERIFY(!f.ibox->isEnabled());
    QCOMPARE(f.ibox->currentText(), QString("Click here to select item"));

    // With list optimisation off the columns have their classic widths.
    app_->cfgfrm->CheckBox2->setChecked(false);
    QStringList headers;
    QList<int> widths;
    for (int c = 0; c < 8; ++c) {
      headers << f.aptlist1->model()->headerData(c, Qt::Horizontal).toString();
      widths << f.aptlist1->columnWidth(c);
    }
    QCOMPARE(headers, (QStringList{"ID", "Item base", "Style", "Location", "DMAX", "DACT",
                                   "From file", ""}));
    QCOMPARE(widths, (QList<int>{35, 150, 100, 89, 45, 45, 150, 0}));

    QStringList menus;
    for (QAction* m : f.MainMenu1->actions()) menus << m->text();
    QCOMPARE(menus, (QStringList{"&File", "Edi&t", "&Command", "&Options", "&Help"}));
    QCOMPARE(Entries(f.Edit1->actions()),
             (QStringList{"Undo1=&Undo (disabled)", "Redo1=&Redo (disabled)", "-",
                          "History1=&History... (disabled)"}));
    QCOMPARE(Entries(f.File1->actions()),
             (QStringList{"Opencharacter1=Open character",
                          "Savecharacter1=Save character (disabled)", "-", "Quit1=Quit"}));
    QCOMPARE(Entries(f.Command1->actions()),
             (QStringList{
                 "Additem1=Add item (disabled)", "Addfromlibrary1=Add from &library... (disabled)",
                 "Exportitem1=Extract item (disabled)", "Deleteitem1=Delete item (disabled)",
                 "Movetootherfile1=Move to other file... (disabled)", "-",
                 "Transfertinventory1=Transfert inventory", "-", "Edititem1=Edit item (disabled)",
                 "-", "Viewinventory1=View inventory"}));
    QCOMPARE(Entries(f.option1->actions()), (QStringList{"Configuration1=Configuration"}));
    QCOMPARE(
        Entries(f.Help1->actions()),
        (QStringList{"Help2=Help", "-", "Disclamer1=Disclaimer", "About1=About", "-",
                     "VisittheofficialSatchelrywebsite1=Visit the official Satchelry website"}));
    QCOMPARE(Entries(f.PopupMenu1->actions()),
             (QStringList{"Extractselecteditem1=Extract selected item",
                          "Delteselecteditem1=Delete selected item", "-", "Additem2=Add item", "-",
                          "Editselecteditem1=Edit selected item"}));
    QCOMPARE(f.Exportitem1->statusTip(), QString("Save selected item on your HD"));
    QCOMPARE(f.Savecharacter1->statusTip(), QString("Save your diablo2 character"));
  }

  void openingShowsRowsAndEnablesCommands() {
    const std::string path = Character("Sorc.d2s", 3);
    OpenWithoutBackup(path);
    QCOMPARE(gui_->shown.size(), size_t{1});
    QCOMPARE(gui_->shown[0].kind, QString("open"));
    QCOMPARE(gui_->shown[0].title, QString("Open Diablo2 caracter"));
    QCOMPARE(gui_->shown[0].request.filter,
             QString("Diablo2 caracter (*.d2s)|*.d2s|Stash file (*.d2i *.sss *.d2x)|*.d2i *.sss "
                     "*.d2x|All files (*)|*"));

    TForm1& f = form();
    QCOMPARE(f.aptlist1->model()->rowCount(), 3);
    const QStringList row1 = {"1", "Dirk", "Damaged", "Body", "40", "11", Q(path), "71"};
    for (int c = 0; c < 8; ++c) QCOMPARE(Cell(1, c), row1[c]);
    QCOMPARE(Cell(2, 4), QString("Indest."));
    QVERIFY(!f.aptlist1->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(f.in->text(), QString("3"));
    QCOMPARE(f.lseek->text(), QString("42"));
    QCOMPARE(f.fdir->text(), Q(path));
    for (QWidget* w : {static_cast<QWidget*>(f.Button1), static_cast<QWidget*>(f.Button2),
                       static_cast<QWidget*>(f.Button5), static_cast<QWidget*>(f.Button6),
                       static_cast<QWidget*>(f.ibox)}) {
      QVERIFY(w->isEnabled());
    }
    for (QAction* a : {f.Savecharacter1, f.Additem1, f.Exportitem1, f.Deleteitem1, f.Edititem1}) {
      QVERIFY(a->isEnabled());
    }
  }

  void failedOpenKeepsTheOpenCharacter() {
    const std::string good = Character("Good.d2s", 2);
    OpenWithoutBackup(good);
    const std::string bad = dir_->Path("NotASave.d2s");
    test::WriteFile(bad, Bytes(2000, 0x01));
    const std::string missing = dir_->Path("Gone.d2s");
    const QString messages[] = {
        Q("\"" + bad +
          "\" is not a character this editor can open: no item list marker \"JM\" "
          "begins in its first 1301 bytes."),
        Q("Cannot open \"" + missing + "\": No such file or directory."),
    };
    int i = 0;
    for (const std::string& path : {bad, missing}) {
      gui_->shown.clear();
      gui_->paths.push_back(Q(path));
      form().Opencharacter1->trigger();
      QCOMPARE(gui_->Messages(), QStringList{messages[i++]});
      QCOMPARE(form().aptlist1->model()->rowCount(), 2);
      QCOMPARE(form().fdir->text(), Q(good));
      QCOMPARE(form().lseek->text(), QString("42"));
      QCOMPARE(form().in->text(), QString("2"));
      QCOMPARE(Cell(1, 6), Q(good));
    }
    // Cancelling the dialog changes nothing and says nothing.
    gui_->shown.clear();
    form().Opencharacter1->trigger();
    QCOMPARE(gui_->Messages(), QStringList{});
    QCOMPARE(form().fdir->text(), Q(good));
  }

  void unsafeListIsShownWithOneWarning() {
    std::vector<Bytes> records = {test::MakeRecord({}), test::MakeRecord({})};
    records[1][1] = 0x00;
    const std::string path = dir_->Path("Old.d2s");
    test::WriteFile(path, test::MakeCharacter(0, 2, records));
    OpenWithoutBackup(path);
    QCOMPARE(form().aptlist1->model()->rowCount(), 2);
    QCOMPARE(gui_->Messages(), QStringList{Q(ReadOnlyMessage(app_->table.state))});
    QVERIFY(gui_->Messages()[0].startsWith(
        Q("This character holds items this editor cannot rewrite; you can look at it and extract "
          "from it, but not change it. In \"" +
          path +
          "\", item 1 (at offset 31) does not "
          "begin with \"JM\"")));
    QVERIFY(!app_->table.state.writable);
  }

  void backupFlow() {
    const std::string path = Character("Barb.d2s", 1);
    const std::string backup = dir_->Path("Barb.bak");
    gui_->paths = {Q(path), Q(backup)};
    form().Opencharacter1->trigger();
    QCOMPARE(gui_->shown.size(), size_t{3});
    QCOMPARE(gui_->shown[1].kind, QString("message"));
    QCOMPARE(gui_->shown[1].text, QString("A backup of your character will now be created, select "
                                          "where do you want to save it."));
    QCOMPARE(gui_->shown[2].kind, QString("save"));
    QCOMPARE(gui_->shown[2].title, QString("Create character backup"));
    QCOMPARE(gui_->shown[2].request.filter, QString("Character backup (*.bak)|*.bak"));
    QCOMPARE(gui_->shown[2].request.defaultSuffix, QString(""));
    // It starts beside the character, with the character's name suggested.
    QCOMPARE(gui_->shown[2].request.startPath, Q(dir_->Path("Barb.bak")));
    QCOMPARE(test::ReadFile(backup), test::ReadFile(path));

    // A second open onto the same backup path is refused and said so; the open stands.
    test::WriteFile(backup, {1, 2});
    gui_->shown.clear();
    gui_->paths = {Q(path), Q(backup)};
    form().Opencharacter1->trigger();
    QCOMPARE(gui_->Messages(),
             (QStringList{"A backup of your character will now be created, select where do you "
                          "want to save it.",
                          Q("No backup was created. Cannot copy to \"" + backup +
                            "\": a file of that name already exists.")}));
    QCOMPARE(test::ReadFile(backup), (Bytes{1, 2}));
    QCOMPARE(form().fdir->text(), Q(path));

    // Cancelling the backup dialog only skips the copy.
    gui_->shown.clear();
    gui_->paths = {Q(path), std::nullopt};
    form().Opencharacter1->trigger();
    QCOMPARE(gui_->Messages().size(), 1);
    QVERIFY(form().Button1->isEnabled());

    // With the prompt off no message and no save dialog appear.
    gui_->shown.clear();
    OpenWithoutBackup(path);
    QCOMPARE(gui_->shown.size(), size_t{1});
    QCOMPARE(gui_->shown[0].kind, QString("open"));
  }

  void quitAsksFirst() {
    form().show();
    gui_->answers = {false};
    form().Quit1->trigger();
    QCOMPARE(gui_->shown.size(), size_t{1});
    QCOMPARE(gui_->shown[0].kind, QString("confirm"));
    QCOMPARE(gui_->shown[0].text, QString("Do you really want to quit ?"));
    QCOMPARE(gui_->shown[0].title, QString("WARNING"));
    QCOMPARE(gui_->shown[0].flags, 0x34u);
    QCOMPARE(gui_->shown[0].owner, static_cast<QWidget*>(&form()));
    QVERIFY(form().isVisible());
    gui_->answers = {true};
    form().Quit1->trigger();
    QVERIFY(!form().isVisible());
  }

  // Every ID a list can hold is drawn whole beside the row picture in the 35-pixel column.
  void idColumnShowsEveryId() {
    std::vector<Bytes> records(255, test::MakeRecord({}));
    const std::string path = dir_->Path("Full.d2s");
    test::WriteFile(path, test::MakeCharacter(40, 255, records));
    OpenWithoutBackup(path);
    QTableView& view = *form().aptlist1;
    QVERIFY(dynamic_cast<IdColumnDelegate*>(view.itemDelegateForColumn(0)) != nullptr);
    view.resize(view.width(), 17 * 260);  // every row on screen, for the picture
    for (const bool fitted : {true, false}) {
      app_->cfgfrm->CheckBox2->setChecked(fitted);
      QCOMPARE(view.columnWidth(0), 35);
      const QImage picture = view.viewport()->grab().toImage();
      for (const int row : {9, 10, 99, 100, 254}) {
        const QModelIndex index = view.model()->index(row, 0);
        const QString id = index.data().toString();
        QCOMPARE(id, QString::number(row));
        const QRect cell = view.visualRect(index);
        const auto layout = IdColumnDelegate::LayOut(cell, view.fontMetrics(), id);
        QVERIFY2(cell.contains(layout.text), qPrintable(id));
        QVERIFY(!layout.text.intersects(layout.picture));
        // The text is drawn there: some of its pixels are dark.
        int ink = 0;
        for (int x = layout.text.left(); x <= layout.text.right(); ++x) {
          for (int y = layout.text.top(); y <= layout.text.bottom(); ++y) {
            if (qGray(picture.pixel(x * picture.width() / view.viewport()->width(),
                                    y * picture.height() / view.viewport()->height())) < 110) {
              ++ink;
            }
          }
        }
        QVERIFY2(ink > 10, qPrintable(id));
      }
    }
  }

  // With list optimisation on the columns fit the view; off, they have the classic widths,
  // and changing the setting lays them out again at once.
  void listOptimisationFitsTheView() {
    OpenWithoutBackup(Character("Many.d2s", 34));
    QTableView& view = *form().aptlist1;
    form().show();
    QVERIFY(app_->cfgfrm->ListOptimisation());  // on at every start
    const auto widths = [&] {
      QList<int> w;
      for (int c = 0; c < 8; ++c) w << view.columnWidth(c);
      return w;
    };
    const int room =
        view.maximumViewportSize().width() - view.verticalScrollBar()->sizeHint().width();
    QCOMPARE(view.columnViewportPosition(6) + view.columnWidth(6),
             room);  // From file ends the view
    QCOMPARE(view.columnWidth(0), 35);
    QCOMPARE(view.columnWidth(7), 0);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Ctrl+End goes to the last row and column, and the ID column stays in view.
    view.setCurrentIndex(view.model()->index(0, 0));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view.currentIndex().row(), 33);
    QCOMPARE(view.horizontalScrollBar()->value(), 0);
    QCOMPARE(view.columnViewportPosition(0), 0);
    const QFontMetrics metrics = view.fontMetrics();
    for (const int c : {1, 2, 3, 4, 5}) {
      int widest = 0;
      for (int r = 0; r < 34; ++r) {
        widest = std::max(widest,
                          metrics.horizontalAdvance(view.model()->index(r, c).data().toString()));
      }
      QVERIFY2(view.columnWidth(c) >= widest, qPrintable(QString::number(c)));
    }
    app_->cfgfrm->CheckBox2->setChecked(false);
    QCOMPARE(widths(), (QList<int>{35, 150, 100, 89, 45, 45, 150, 0}));
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    app_->cfgfrm->CheckBox2->setChecked(true);
    QCOMPARE(view.columnViewportPosition(6) + view.columnWidth(6), room);

    // The proportions: more room than all need is shared by the three names; less shrinks the
    // From file column first, then the three together, and every width adds up to the room.
    QCOMPARE(FittedColumnWidths(400, {35, 60, 40, 20, 40, 40, 90, 9}),
             (std::vector<int>{35, 97, 65, 33, 40, 40, 90, 0}));
    QCOMPARE(FittedColumnWidths(300, {35, 60, 40, 20, 40, 40, 90, 9}),
             (std::vector<int>{35, 60, 40, 20, 40, 40, 65, 0}));
    QCOMPARE(FittedColumnWidths(175, {35, 60, 40, 20, 40, 40, 90, 9}),
             (std::vector<int>{35, 30, 20, 10, 40, 40, 0, 0}));
  }

  // Escape extracts whenever the items page is in front, wherever the focus is in the window.
  void escapeExtractsFromTheItemsPage() {
    OpenWithoutBackup(Character("Esc.d2s", 2));
    ShowActive();
    form().aptlist1->selectRow(0);
    const auto modals = [&] {
      int n = 0;
      for (const auto& shown : gui_->shown)
        n += shown.kind == "modal" && shown.title == "Extract/Save item";
      return n;
    };
    for (QWidget* focus : {static_cast<QWidget*>(form().aptlist1),
                           static_cast<QWidget*>(form().PageControl1->tabBar()),
                           static_cast<QWidget*>(form().Button5)}) {
      gui_->shown.clear();
      form().activateWindow();  // back from the extract window
      QVERIFY(QTest::qWaitForWindowActive(&form()));
      focus->setFocus();
      QTest::keyClick(focus, Qt::Key_Escape);
      QCOMPARE(modals(), 1);
    }
    gui_->shown.clear();
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
    form().PageControl1->setCurrentWidget(form().infopage);
    QTest::keyClick(form().PageControl1->tabBar(), Qt::Key_Escape);
    form().PageControl1->setCurrentWidget(form().editpage);
    QTest::keyClick(form().PageControl1->tabBar(), Qt::Key_Escape);
    QCOMPARE(modals(), 0);
  }

  void infoPageReadsInTheNormalTextColour() {
    TForm1& f = form();
    QVERIFY(!f.infopage->isEnabled());
    const QColor normal = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    for (QLabel* label : {f.Label1, f.in, f.Label2, f.fdir}) {
      QVERIFY(!label->isEnabled());
      QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText), normal);
    }
  }

  void toolWindowsHaveATitleBarWithACloseBoxOnly() {
    for (QDialog* w :
         {static_cast<QDialog*>(app_->cfgfrm.get()), static_cast<QDialog*>(app_->editem.get()),
          static_cast<QDialog*>(app_->exitem.get()), static_cast<QDialog*>(app_->savefrm.get())}) {
      const Qt::WindowFlags flags = w->windowFlags();
      QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
      QVERIFY(flags & Qt::CustomizeWindowHint);
      QVERIFY(flags & Qt::WindowTitleHint);
      QVERIFY(flags & Qt::WindowCloseButtonHint);
      // Qt itself adds the system-menu hint to any window with a close box.
      QVERIFY(!(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
      QCOMPARE(w->minimumSize(), w->maximumSize());
    }
  }

  void positionPageLayout() {
    TForm1& f = form();
    const struct {
      QWidget* widget;
      QRect geometry;
      bool enabled;
    } controls[] = {
        {f.ibox, {8, 24, 393, 21}, false},       {f.pbox, {56, 48, 145, 21}, false},
        {f.Button9, {272, 48, 129, 25}, true},   {f.Bevel1, {8, 72, 393, 9}, true},
        {f.Button10, {120, 96, 121, 25}, false}, {f.Button4, {264, 96, 41, 25}, false},
        {f.Button3, {312, 96, 43, 25}, false},   {f.Button7, {8, 128, 41, 57}, false},
        {f.Button8, {8, 192, 41, 57}, false},    {f.Image1, {56, 128, 298, 122}, true},
        {f.shp, {61, 131, 28, 28}, true},
    };
    for (const auto& c : controls) {
      QCOMPARE(c.widget->geometry(), c.geometry);
      QCOMPARE(c.widget->isEnabled(), c.enabled);
    }
    QCOMPARE(f.Button3->text() + "|" + f.Button4->text() + "|" + f.Button7->text() + "|" +
                 f.Button8->text() + "|" + f.Button9->text() + "|" + f.Button10->text(),
             QString("Right >|< Left|Up|Down|Accept changes|Restore"));
    QStringList places;
    for (int i = 0; i < f.pbox->count(); ++i) places << f.pbox->itemText(i);
    QCOMPARE(places, (QStringList{"Inventory/Stash", "Right hand", "Left hand", "Head", "Neck",
                                  "Body", "Belt", "Foot", "Left wrist", "Right wrist", "Glove"}));
    QCOMPARE(f.pbox->currentText(), QString(""));
    QVERIFY(f.o1->isChecked());
    for (QRadioButton* o : {f.o1, f.o2, f.o3, f.o4}) QVERIFY(!o->isEnabled());
    QCOMPARE(f.o4->text(), QString("Horadrim cube"));
    QCOMPARE(f.tsize->text(), QString("9"));
    QCOMPARE(f.iid->text(), QString("0"));
    for (QLabel* hidden : {f.xpos, f.ypos, f.tval}) QVERIFY(hidden->isHidden());
    QVERIFY(!f.tsize->isHidden());
  }

  // Choosing an item restores its place; the buttons move it within the grid's edges; Accept
  // writes it; a worn item only shows where it is worn.
  void positionPageFlow() {
    std::vector<Bytes> records = {
        test::MakeRecord({.location = 0x00,
                          .typeWord = 39 << 4,
                          .column = 4,
                          .row = 2,
                          .container = 4}),                         // Dagger, 2 x 1, in the Stash
        test::MakeRecord({.location = 0x05, .typeWord = 31 << 4}),  // worn in the right hand
        test::MakeRecord({.location = 0x00, .typeWord = 343 << 4, .container = 4}),
    };
    const std::string path = dir_->Path("Pos.d2s");
    test::WriteFile(path, test::MakeCharacter(40, 3, records));
    OpenWithoutBackup(path);
    TForm1& f = form();
    const auto outline = [&] { return f.shp->geometry(); };
    f.PageControl1->setCurrentWidget(f.editpage);
    QCOMPARE(f.ibox->count(), 3);
    QCOMPARE(f.ibox->itemText(0), QString("Dagger   [Inventory/Stash]"));
    QCOMPARE(f.ibox->itemText(1), QString("Long Sword   [Right hand]"));
    QCOMPARE(f.ibox->currentIndex(), -1);

    // Accept before any item is chosen reads and writes nothing.
    gui_->shown.clear();
    f.Button9->click();
    QCOMPARE(gui_->Messages(),
             QStringList{"No item is chosen: pick one in the list \"Select item :\" first."});

    f.ibox->setCurrentIndex(0);
    QCOMPARE(f.iid->text(), QString("0"));
    QCOMPARE(f.pbox->currentText(), QString("Inventory/Stash"));
    QVERIFY(f.Button10->isEnabled() && f.o4->isEnabled());
    QVERIFY(f.o2->isChecked());
    QCOMPARE(f.tsize->text(), QString("5"));
    QCOMPARE(f.Image1->width(), 181);
    QCOMPARE(f.tval->text(), QString("136"));
    QCOMPARE(outline(), QRect(61 + 29 * 4, 131 + 29 * 2, 29, 58));
    f.Button3->click();
    f.Button3->click();  // stops at the Stash's last column
    f.Button8->click();  // the dagger, two cells high, reaches row 3 already
    QCOMPARE(f.xpos->text() + "," + f.ypos->text(), QString("5,2"));
    QCOMPARE(outline().topLeft(), QPoint(61 + 29 * 5, 131 + 29 * 2));
    const Bytes before = test::ReadFile(path);
    ShowActive();
    gui_->shown.clear();
    f.Button10->setFocus();
    QTest::keyClick(f.Button10, Qt::Key_Return);  // Enter accepts, wherever the focus is
    QCOMPARE(gui_->Messages(), QStringList{"New item position has been saved"});
    const Bytes expected = test::WithBits(before, record::kColumn, 5, 44);
    QCOMPARE(test::ReadFile(path), expected);
    QCOMPARE(f.tval->text(), QString::number(64 * 2 + 2 * 5));

    // Moving, then Restore, puts everything back as the record says.
    f.Button4->click();
    f.Button7->click();
    f.o1->setChecked(true);
    QCOMPARE(f.Image1->width(), 298);
    QCOMPARE(f.tsize->text(), QString("9"));
    QCOMPARE(outline().topLeft(), QPoint(61, 131));
    f.Button10->click();
    QVERIFY(f.o2->isChecked());
    QCOMPARE(outline().topLeft(), QPoint(61 + 29 * 5, 131 + 29 * 2));
    QCOMPARE(test::ReadFile(path), expected);

    // A worn item: its place shows, the controls go grey, the outline stays.
    f.ibox->setCurrentIndex(1);
    QCOMPARE(f.pbox->currentText(), QString("Right hand"));
    QCOMPARE(f.iid->text(), QString("1"));
    QVERIFY(!f.Button10->isEnabled() && !f.o1->isEnabled() && !f.Button3->isEnabled());
    QCOMPARE(outline().topLeft(), QPoint(61 + 29 * 5, 131 + 29 * 2));
    gui_->shown.clear();
    f.Button9->click();
    QCOMPARE(gui_->Messages(), QStringList{"Item 1 (Long Sword) is worn (Right hand): only items "
                                           "kept in the Inventory/Stash or the potion belt are "
                                           "moved. Nothing was written."});
    QCOMPARE(test::ReadFile(path), expected);

    // Typed text that names no entry chooses no row.
    f.ibox->setCurrentIndex(2);
    f.ibox->setEditText("Diam");
    gui_->shown.clear();
    f.Button9->click();
    QCOMPARE(gui_->Messages(),
             QStringList{"No item is chosen: pick one in the list \"Select item :\" first."});
    QCOMPARE(test::ReadFile(path), expected);
  }

  // On a full character, moving the outline and switching containers touch no file, and
  // choosing an item reads none: the character's bytes are held since it was opened.
  // The remaster's Stash of 10 x 10 on the position page: its picture shows 6 x 4 cells, the
  // keys reach its last column and row, and a place past the picture is said in words; Accept
  // writes it there.
  void thePositionPageReachesTheWholeStashOfTheRemaster() {
    const std::string path = dir_->Path("Remaster.d2s");
    test::WriteFile(path, test::LaterGameSaveOf(97));
    OpenWithoutBackup(path);
    TForm1& f = form();
    f.PageControl1->setCurrentWidget(f.editpage);
    f.ibox->setCurrentIndex(0);  // the gem, in the Stash at column 1, row 3
    QVERIFY(f.o2->isChecked());
    QCOMPARE(f.tsize->text(), QString("9"));
    QCOMPARE(f.Image1->width(), 181);
    for (int i = 0; i < 12; ++i) f.Button3->click();  // Right, to the last column
    for (int i = 0; i < 12; ++i) f.Button8->click();  // Down, to the last row
    QCOMPARE(f.xpos->text() + "," + f.ypos->text(), QString("9,9"));
    auto* words = f.findChild<QLabel*>("offGrid");
    QVERIFY(words != nullptr);
    QCOMPARE(words->text(),
             QString("Column 9, row 9 of the Stash: past the picture's 6 x 4 cells."));
    QVERIFY(!words->isHidden() && f.shp->isHidden());
    gui_->shown.clear();
    f.Button9->click();
    QCOMPARE(gui_->Messages(), QStringList{"New item position has been saved"});
    const auto reread = OpenCharacter(files_, path).value();
    QCOMPARE(PlaceOf(reread.rows[0]),
             (ItemPlace{ItemPlace::Kind::kGrid, Container::kStash, {9, 9}, {}, -1}));
  }

  // An item file of another version is converted, and the player is told; realm data that
  // cannot go is asked about first (No by default), and without it the item goes.
  void addingAnItemOfAnotherVersionSaysSoAndAsksAboutRealmData() {
    const std::string path = dir_->Path("Remaster.d2s");
    test::WriteFile(path, test::LaterGameSaveWith(99, 0, {}));
    OpenWithoutBackup(path);
    const std::string ring = dir_->Path("ring.d2i");
    const Bytes ring96 = {0x4a, 0x4d, 0x10, 0x00, 0x80, 0x00, 0x65, 0x00, 0x8a,
                          0x2a, 0x97, 0xe6, 0x06, 0x82, 0xa6, 0x8f, 0xb6, 0x67,
                          0x02, 0x8d, 0x4d, 0x01, 0x40, 0x8b, 0x9b, 0xff};
    test::WriteFile(ring, ring96);
    gui_->shown.clear();
    gui_->paths = {Q(ring)};
    gui_->whileShown.push_back([](QDialog*) {});
    form().Button2Click();
    QCOMPARE(gui_->Messages(),
             QStringList{"The item was converted from 1.10-1.14d to remaster 1.4+.\nIt was given "
                         "a new item id, unused in the character."});
    QCOMPARE(app_->table.rows.size(), std::size_t{1});

    // The same ring with realm data: asked, No, nothing added; asked again, Yes, added.
    ItemGroup tree = DecodeItemTree(ring96, 96)->tree;
    tree.item.realm = RawBits{96, Bytes(12, 0x5A)};
    test::WriteFile(ring, EncodeItemTree(tree, 96).value());
    for (const bool yes : {false, true}) {
      gui_->shown.clear();
      gui_->paths = {Q(ring)};
      gui_->answers = {yes};
      if (yes) gui_->whileShown.push_back([](QDialog*) {});
      form().Button2Click();
      QVERIFY(gui_->shown.size() >= 2);
      const auto& asked = gui_->shown[1];  // after the file dialog
      QCOMPARE(asked.kind, QString("confirm"));
      QVERIFY(
          asked.text.endsWith("Without its realm data it can: nothing was added.\n\nAdd it "
                              "without its realm data ?"));
      QCOMPARE(asked.flags, kYesNoWarning | kDefaultButtonNo);
      QCOMPARE(app_->table.rows.size(), yes ? std::size_t{2} : std::size_t{1});
    }
    QCOMPARE(gui_->Messages().last(),
             QString("The item was converted from 1.10-1.14d to remaster 1.4+.\nIts realm data "
                     "was dropped.\nIt was given a new item id, unused in the character."));
  }

  void movingTheOutlineTouchesNoFile() {
    std::vector<Bytes> records(255, test::MakeRecord({.container = 4}));
    const std::string path = dir_->Path("Full.d2s");
    test::WriteFile(path, test::MakeCharacter(40, 255, records));
    FaultyFileService counted(files_);
    ScriptedGuiService gui;
    Application app(counted, gui);
    app.cfgfrm->CheckBox1->setChecked(false);
    gui.paths.push_back(Q(path));
    app.Form1->Opencharacter1->trigger();
    TForm1& f = *app.Form1;
    f.PageControl1->setCurrentWidget(f.editpage);
    const int afterOpen = counted.Calls();
    QCOMPARE(afterOpen, 1);
    f.ibox->setCurrentIndex(254);
    QVERIFY(f.o2->isChecked());
    for (QPushButton* b : {f.Button3, f.Button8, f.Button4, f.Button7}) b->click();
    for (QRadioButton* o : {f.o1, f.o3, f.o4, f.o2}) o->setChecked(true);
    f.Button10->click();
    QCOMPARE(counted.Calls(), afterOpen);
    QCOMPARE(gui.Messages(), QStringList{});
  }

  // A character named at start-up opens once the splash has gone, as File > Open does.
  void aCharacterNamedAtStartOpensAfterTheSplash() {
    const std::string path = Character("Start.d2s", 2);
    app_->cfgfrm->CheckBox1->setChecked(false);
    form().OpenAtStart(path);
    gui_->shown.clear();
    form().show();
    QTRY_COMPARE(form().fdir->text(), Q(path));
    QCOMPARE(gui_->shown[0].title, QString("Satchelry"));  // the splash came first
    QCOMPARE(form().aptlist1->model()->rowCount(), 2);
    QVERIFY(form().Button1->isEnabled());
  }

  // What a drop on the main window does, one table: open, add, or a clear refusal.
  void droppedFiles() {
    Bytes source = test::MakeRecord({});
    source.push_back(0x00);
    const std::string item = dir_->Path("Drop Ring \u00e9.d2i");
    test::WriteFile(item, *ItemFileImage(source, "Ring"));
    const std::string character = Character("Dropped.d2s", 2);
    test::WriteFile(dir_->Path("notes.txt"), {'h', 'i'});
    std::filesystem::create_directory(dir_->Path("saves.d2s"));
    app_->cfgfrm->CheckBox1->setChecked(false);
    const QString what =
        "Drop one character (.d2s) or stash file to open it, or one item file (.d2i) to add it.";
    // Stash files by their first bytes: the remaster's shared stash is a .d2i too.
    Bytes shared = test::Hex("55 aa 55 aa 01 00 00 00 63 00 00 00 00 00 00 00 44");
    shared.resize(64, 0);
    shared.insert(shared.end(), {'J', 'M', 0, 0});
    const std::string stash = dir_->Path("SharedStashSoftCoreV2.d2i");
    test::WriteFile(stash, shared);
    const std::string plugy = dir_->Path("_LOD_SharedStashSave.sss");
    test::WriteFile(plugy, test::Hex("53 53 53 00 30 31 00 00 00 00"));
    const struct {
      QStringList paths;
      QStringList messages;
      int rows;
    } cases[] = {
        {{Q(stash)}, {}, 0},
        {{Q(plugy)}, {}, 0},
        {{Q(character)}, {}, 2},
        {{Q(item)}, {}, 3},
        {{Q(character), Q(item)}, {what}, 3},
        {{Q(dir_->Path("saves.d2s"))},
         {"\"" + Q(dir_->Path("saves.d2s")) + "\" is a folder. " + what},
         3},
        {{Q(dir_->Path("gone.d2s"))},
         {Q("Cannot open \"" + dir_->Path("gone.d2s") + "\": No such file or directory.")},
         3},
        {{Q(dir_->Path("notes.txt"))},
         {"\"" + Q(dir_->Path("notes.txt")) + "\" is neither a character nor an item file. " +
          what},
         3},
        {{}, {what}, 3},
    };
    for (const auto& c : cases) {
      gui_->shown.clear();
      form().DropFiles(c.paths);
      QCOMPARE(gui_->Messages(), c.messages);
      QCOMPARE(form().aptlist1->model()->rowCount(), c.rows);
    }
    QCOMPARE(form().fdir->text(), Q(character));
    QCOMPARE(Cell(2, 6), Q(item));
  }

  // Command > "Move to other file..." carries the selected item to the file chosen, as give
  // does, and reads the file open again; with rows not saved it asks for a save first.
  void anItemMovesToAnotherFile() {
    Bytes shared = test::Hex("55 aa 55 aa 01 00 00 00 63 00 00 00 00 00 00 00 4e");
    shared.resize(64, 0);
    const Bytes lem = test::Hex("4a 4d 01 00 10 00 a0 00 05 14 f4 30 df 01");
    shared.insert(shared.end(), lem.begin(), lem.end());
    const std::string stash = dir_->Path("SharedStashSoftCoreV2.d2i");
    test::WriteFile(stash, shared);
    const std::string hero = dir_->Path("Hero.d2s");
    test::WriteFile(hero, test::LaterGameSaveWith(99, 0, {}));
    app_->cfgfrm->CheckBox1->setChecked(false);
    OpenWithoutBackup(stash);
    QVERIFY(form().Movetootherfile1->isEnabled());
    form().PickRow(0);
    gui_->shown.clear();
    gui_->paths = {Q(hero)};
    form().Movetootherfile1->trigger();
    QCOMPARE(gui_->Messages(), QStringList{"Item 0 (Lem Rune) is now in \"" + Q(hero) +
                                           "\": the Inventory, column 0, row 0."});
    QCOMPARE(form().aptlist1->model()->rowCount(), 0);
    QCOMPARE(OpenCharacter(files_, hero)->rows.size(), 1u);
  }

  // Every malformed input we know, through the windows: each gets its message, the character
  // that was open stays open unless a new one opened, and no file changes.
  void badInputsThroughTheWindows() {
    const std::string good = Character("Good.d2s", 2);
    OpenWithoutBackup(good);
    const auto name = [&](const char* n) { return dir_->Path(n); };
    const Bytes record = test::MakeRecord({});
    auto item = [&](std::uint16_t type, std::size_t cut, bool terminated) {
      Bytes source = test::MakeRecord({.typeWord = type});
      source.push_back(0x00);
      Bytes image = *ItemFileImage(source, "Thing");
      if (!terminated) {
        image.resize(30);
        for (int i = 0; i < 40; ++i) image.push_back('n');
      }
      if (cut) image.resize(cut);
      return image;
    };
    test::WriteFile(name("empty.d2s"), {});
    test::WriteFile(name("one.d2s"), {0x4A});
    test::WriteFile(name("nomarker.d2s"), Bytes(500, 0x01));
    test::WriteFile(name("far.d2s"), test::MakeCharacter(1301, 1, {record}));
    test::WriteFile(name("count.d2s"), test::MakeCharacter(10, 5, {record, record}));
    Bytes partly = test::MakeCharacter(10, 2, {record, record});
    partly.resize(partly.size() - 5);
    test::WriteFile(name("partly.d2s"), partly);
    test::WriteFile(name("short.d2i"), item(0x0270, 30, true));
    test::WriteFile(name("noend.d2i"), item(0x0270, 0, false));
    test::WriteFile(name("t361.d2i"), item(361 << 4, 0, true));
    test::WriteFile(name("t511.d2i"), item(511 << 4, 0, true));
    test::WriteFile(name("t512.d2i"), item(512 << 4, 0, true));
    std::filesystem::create_directory(name("folder.d2s"));
    mkfifo(name("pipe.d2s").c_str(), 0644);
    const std::string odd = name("My saves \u00e9t\u00e9 Fran\u00e7ois.d2s");
    test::WriteFile(odd, test::ReadFile(good));
    const std::string locked = name("locked.d2s");
    test::WriteFile(locked, test::ReadFile(good));
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    const auto files = [&] {
      std::map<std::string, Bytes> all;
      for (const auto& entry : std::filesystem::directory_iterator(dir_->Root())) {
        if (entry.is_regular_file())
          all[entry.path().string()] = test::ReadFile(entry.path().string());
      }
      return all;
    };
    const QString notOpenable =
        "\" is not a character this editor can open: no item list marker \"JM\" begins in its "
        "first 1301 bytes.";
    const QString readOnly =
        "This character holds items this editor cannot rewrite; you can look at it and extract "
        "from it, but not change it.";
    const struct {
      const char* what;
      std::function<void()> act;
      QString message;  // the first message, whole or (ending in "...") its beginning
      std::string openAfter;
    } cases[] = {
        {"empty file", [&] { OpenWithoutBackup(name("empty.d2s")); },
         "\"" + Q(name("empty.d2s")) + notOpenable, good},
        {"one byte", [&] { OpenWithoutBackup(name("one.d2s")); },
         "\"" + Q(name("one.d2s")) + notOpenable, good},
        {"no marker", [&] { OpenWithoutBackup(name("nomarker.d2s")); },
         "\"" + Q(name("nomarker.d2s")) + notOpenable, good},
        {"marker at 1301", [&] { OpenWithoutBackup(name("far.d2s")); },
         "\"" + Q(name("far.d2s")) + notOpenable, good},
        {"a directory", [&] { OpenWithoutBackup(name("folder.d2s")); },
         "Cannot open \"" + Q(name("folder.d2s")) + "\": it is a folder, not a file.", good},
        {"a FIFO", [&] { OpenWithoutBackup(name("pipe.d2s")); },
         "Cannot open \"" + Q(name("pipe.d2s")) +
             "\": it is a FIFO (named pipe), not a regular file.",
         good},
        {"a missing file", [&] { OpenWithoutBackup(name("gone.d2s")); },
         "Cannot open \"" + Q(name("gone.d2s")) + "\": No such file or directory.", good},
        {"count past the end", [&] { OpenWithoutBackup(name("count.d2s")); }, readOnly + "...",
         name("count.d2s")},
        {"record partly past the end", [&] { OpenWithoutBackup(name("partly.d2s")); },
         readOnly + "...", name("partly.d2s")},
        {"save of a read-only list", [&] { form().Savecharacter1->trigger(); },
         "Your character was not saved. " + readOnly + "...", name("partly.d2s")},
        {"item file under 31 bytes",
         [&] {
           gui_->paths = {Q(name("short.d2i"))};
           form().Button2Click();
         },
         "\"" + Q(name("short.d2i")) +
             "\" is not an item file: it holds 30 bytes, too few for an item name.",
         name("partly.d2s")},
        {"item name with no terminator",
         [&] {
           gui_->paths = {Q(name("noend.d2i"))};
           form().Button2Click();
         },
         "", name("partly.d2s")},
        {"type index 361",
         [&] {
           gui_->paths = {Q(name("t361.d2i"))};
           form().Button2Click();
         },
         kUnknownSize, name("partly.d2s")},
        {"type index 511",
         [&] {
           gui_->paths = {Q(name("t511.d2i"))};
           form().Button2Click();
         },
         kUnknownSize, name("partly.d2s")},
        {"type index 512",
         [&] {
           gui_->paths = {Q(name("t512.d2i"))};
           form().Button2Click();
         },
         kUnknownSize, name("partly.d2s")},
        {"spaces and accents",
         [&] {
           OpenWithoutBackup(odd);
           form().Savecharacter1->trigger();
         },
         "", odd},
        {"same file both ways",
         [&] {
           gui_->paths = {Q(good), Q(good)};
           gui_->whileShown.push_back([&](QDialog*) {
             app_->transfrm->Button1->click();
             app_->transfrm->Button2->click();
             app_->transfrm->Button3->click();
           });
           form().Transfertinventory1->trigger();
         },
         "Your character inventory has been copied with success !", odd},
    };
    int tried = 0;
    for (const auto& c : cases) {
      auto before = files();
      gui_->shown.clear();
      c.act();
      ++tried;
      const QStringList messages = gui_->Messages();
      if (c.message.isEmpty()) {
        QVERIFY2(messages.isEmpty(), qPrintable(QString(c.what) + ": " + messages.join(" | ")));
      } else if (c.message.endsWith("...")) {
        QVERIFY2(!messages.isEmpty() && messages[0].startsWith(c.message.chopped(3)), c.what);
      } else {
        QVERIFY2(!messages.isEmpty(), c.what);
        QCOMPARE(messages[0], c.message);
      }
      QCOMPARE(form().fdir->text(), Q(c.openAfter));
      auto after = files();
      if (std::string(c.what) == "spaces and accents") {
        // Saved: the same two records; nothing else changed.
        const auto reopened = OpenCharacter(files_, odd);
        QVERIFY(reopened && reopened->state.writable && reopened->rows.size() == 2);
        after.erase(odd);
        before.erase(odd);
      }
      QVERIFY2(after == before, c.what);
    }
    // A file its owner made read-only is refused, whoever runs the editor.
    OpenWithoutBackup(locked);
    gui_->shown.clear();
    const Bytes lockedBefore = test::ReadFile(locked);
    form().Savecharacter1->trigger();
    ++tried;
    QCOMPARE(gui_->Messages(),
             QStringList{Q("Your character was not saved. Cannot write \"" + locked +
                           "\": it is "
                           "read-only; give its owner write permission (chmod u+w) to let this "
                           "editor change it.")});
    QCOMPARE(test::ReadFile(locked), lockedBefore);
    QCOMPARE(std::filesystem::status(locked).permissions() & std::filesystem::perms::all,
             std::filesystem::perms::owner_read);
    std::cout << "bad inputs: " << tried << " tried through the windows" << std::endl;
  }

  // A game save: Accept of the place an item has and Save of the values it has change no
  // byte, and the file is not even replaced; the check boxes show the flag bits.
  void acceptingAndSavingWhatIsThereChangesNoByte() {
    const Bytes save =
        test::GameSave({test::kGameRecords27[4].bytes, test::kGameRecords27[1].bytes});
    const std::string path = dir_->Path("Barbariana.d2s");
    test::WriteFile(path, save);
    struct stat before{};
    QCOMPARE(stat(path.c_str(), &before), 0);
    OpenWithoutBackup(path);
    TForm1& f = form();
    QCOMPARE(Cell(0, 4), QString("180"));
    QCOMPARE(Cell(1, 3), QString("Right hand"));
    f.PageControl1->setCurrentWidget(f.editpage);
    f.ibox->setCurrentIndex(0);
    QVERIFY(f.o2->isChecked());
    gui_->shown.clear();
    f.Button9->click();
    QCOMPARE(gui_->Messages(), QStringList{"New item position has been saved"});
    QCOMPARE(test::ReadFile(path), save);

    Teditem& e = *app_->editem;
    e.ioi->setChecked(false);
    e.ios->setChecked(true);
    f.PageControl1->setCurrentWidget(f.mainpage);
    f.aptlist1->selectRow(1);
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      QVERIFY(e.ioi->isChecked() && !e.ios->isChecked());
      QCOMPARE(e.imax->text() + "/" + e.iactu->text(), QString("12/12"));
      e.Button1->click();
    });
    f.Button6->click();
    QCOMPARE(gui_->Messages(), QStringList{"The item has been updated"});
    QCOMPARE(test::ReadFile(path), save);
    struct stat after{};
    QCOMPARE(stat(path.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
  }

  // Picking an entry of "Select item :" with the keyboard only shows the item: the Enter that
  // picks it does not accept (Enter with the list closed does: positionPageFlow).
  void pickingAnItemIsNotAcceptingIt() {
    const std::string path = dir_->Path("Pick.d2s");
    test::WriteFile(path, test::MakeCharacter(40, 2,
                                              {test::MakeRecord({.container = 4}),
                                               test::MakeRecord({.column = 3, .container = 4})}));
    OpenWithoutBackup(path);
    const Bytes before = test::ReadFile(path);
    TForm1& f = form();
    ShowActive();
    f.PageControl1->setCurrentWidget(f.editpage);
    f.ibox->setFocus();
    f.ibox->showPopup();
    QTRY_VERIFY(f.ibox->view()->isVisible());
    gui_->shown.clear();
    QTest::keyClick(f.ibox->view(), Qt::Key_Down);
    QTest::keyClick(f.ibox->view(), Qt::Key_Return);
    QTRY_VERIFY(!f.ibox->view()->isVisible());
    QCOMPARE(f.iid->text(), QString("1"));
    QCOMPARE(f.xpos->text(), QString("3"));
    QCOMPARE(gui_->Messages().join("|"), QString());
    QCOMPARE(test::ReadFile(path), before);
  }

  // A place a record holds past the grid's edge is shown by the labels, not drawn off the
  // picture, and Accept refuses it. No horizontal scroll bar shows while there is nothing to
  // scroll to.
  void aPlaceOffTheGridIsShownButNotAccepted() {
    QVERIFY(form().aptlist1->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff);
    const std::string path = dir_->Path("Off.d2s");
    test::WriteFile(
        path, test::MakeCharacter(40, 1, {test::MakeRecord({.typeWord = 346 << 4, .column = 12})}));
    OpenWithoutBackup(path);
    app_->cfgfrm->CheckBox2->setChecked(false);  // classic widths: the From file column scrolls
    QVERIFY(form().aptlist1->horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded);
    app_->cfgfrm->CheckBox2->setChecked(true);
    const Bytes before = test::ReadFile(path);
    TForm1& f = form();
    f.PageControl1->setCurrentWidget(f.editpage);
    f.ibox->setCurrentIndex(0);
    QCOMPARE(f.xpos->text(), QString("12"));
    QVERIFY(f.shp->isHidden());
    auto* words = f.findChild<QLabel*>("offGrid");
    QVERIFY(words != nullptr && words->isVisibleTo(&f));
    QCOMPARE(words->text(), QString("Column 12, row 0 lies outside the Inventory's grid."));
    QVERIFY(f.Image1->geometry().contains(words->geometry()));
    gui_->shown.clear();
    f.Button9->click();
    QCOMPARE(gui_->Messages(),
             QStringList{"The item's place (column 12, row 0) is outside the Inventory, "
                         "which has 10 columns and 4 rows: move it inside and try again."});
    QCOMPARE(test::ReadFile(path), before);
    f.Button4->click();  // back towards the grid, one cell at a time
    QCOMPARE(f.xpos->text(), QString("11"));
    for (int i = 0; i < 12; ++i) f.Button3->click();
    QCOMPARE(f.xpos->text(), QString("11"));  // right does not take it further out
    // A one-cell item at column 6 of the Stash: the words, and no sliver on the frame.
    f.o2->setChecked(true);
    for (int i = 0; i < 6; ++i) f.Button3->click();
    QCOMPARE(f.xpos->text(), QString("5"));
    QVERIFY(!words->isVisibleTo(&f));
    QVERIFY(f.shp->isVisibleTo(&f));
  }

  // In every window only the default button answers Enter, whichever button was clicked.
  void enterIsTheDefaultButtonsOnly() {
    const struct {
      QDialog* window;
      QPushButton* defaultButton;  // none: Enter presses nothing
    } windows[] = {
        {app_->additm.get(), app_->additm->Button1},
        {app_->editem.get(), app_->editem->Button1},
        {app_->transfrm.get(), app_->transfrm->Button3},
        {app_->aboutfrm.get(), app_->aboutfrm->Button2},
        {app_->discfrm.get(), app_->discfrm->Button1},
        {app_->exitem.get(), app_->exitem->Button2},
        {app_->savefrm.get(), app_->savefrm->Button1},
        {app_->cfgfrm.get(), app_->cfgfrm->Button1},
    };
    for (const auto& w : windows) {
      for (QPushButton* button : w.window->findChildren<QPushButton*>()) {
        QCOMPARE(button->isDefault(), button == w.defaultButton);
        QVERIFY2(button == w.defaultButton || !button->autoDefault(),
                 qPrintable(button->objectName()));
      }
    }
    // Down, then Enter, in the add window: OK, not Down again.
    Bytes source = test::MakeRecord({.typeWord = 346 << 4});
    source.push_back(0x00);
    const std::string potion = dir_->Path("potion.d2i");
    test::WriteFile(potion, *ItemFileImage(source, "Potion"));
    Tadditm& add = *app_->additm;
    gui_->paths = {Q(potion)};
    gui_->whileShown.push_back([&](QDialog*) {
      add.Button3->click();
      add.Button3->setFocus();
      QTest::keyClick(add.Button3, Qt::Key_Return);
      QVERIFY(!add.isVisible());
    });
    form().Additem2->trigger();
    QCOMPARE(add.ypos->text(), QString("1"));
    QCOMPARE(ReadBits(test::ReadFile(potion), record::kRow), 1u);
    // In About, Disclaimer clicked, then Enter: About closes, the disclaimer does not open again.
    Taboutfrm& about = *app_->aboutfrm;
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      about.Button1->click();
      about.Button1->setFocus();
      QTest::keyClick(about.Button1, Qt::Key_Return);
      QVERIFY(!about.isVisible());
    });
    form().About1->trigger();
    QCOMPARE(gui_->shown.size(), size_t{2});  // About, and the disclaimer once
  }

  // Alt and a letter reaches one thing in each window: Qt cycles the focus among controls that
  // share a mnemonic and presses none of them. So every mnemonic of a window's buttons, check
  // boxes, group titles, labels and menu-bar titles is its own, and every one within a menu.
  void everyMnemonicIsUniqueInItsWindow() {
    OpenWithoutBackup(Character("Keys.d2s", 3));
    const auto letter = [](const QString& text) -> QChar {
      for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
          ++i;
          continue;
        }
        return text[i + 1].toLower();
      }
      return QChar();
    };
    QStringList clashes;
    const auto unique = [&](const QString& where, const QList<QPair<QString, QString>>& owners) {
      QMap<QChar, QString> seen;
      for (const auto& [name, text] : owners) {
        const QChar key = letter(text);
        if (key.isNull()) continue;
        if (seen.contains(key))
          clashes << where + ": " + seen[key] + " and " + name + " share Alt+" + key.toUpper();
        seen[key] = name;
      }
    };
    const std::vector<QWidget*> windows = Windows();
    int checked = 0;
    for (QWidget* window : windows) {
      QList<QPair<QString, QString>> owners;
      for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        owners.append({button->objectName(), button->text()});
      for (QGroupBox* box : window->findChildren<QGroupBox*>())
        owners.append({box->objectName(), box->title()});
      for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) owners.append({label->objectName(), label->text()});
      }
      for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        for (QAction* action : bar->actions()) owners.append({action->text(), action->text()});
        for (QMenu* menu : bar->findChildren<QMenu*>()) {
          QList<QPair<QString, QString>> items;
          for (QAction* action : menu->actions()) items.append({action->text(), action->text()});
          unique(window->objectName() + " " + menu->title(), items);
        }
      }
      checked += static_cast<int>(owners.size());
      unique(window->objectName(), owners);
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("\n")));
    QVERIFY(checked > 20);
    // The Edit menu opens with Alt+T, and Alt+E extracts the selected item.
    TForm1& f = form();
    QCOMPARE(letter(f.menuBar()->actions()[1]->text()), QChar('t'));
    ShowActive();
    f.aptlist1->selectRow(0);
    gui_->shown.clear();
    gui_->whileShown = {[](QDialog* window) { window->reject(); }};
    QTest::keyClick(&f, Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(gui_->shown.size(), qsizetype{1});
    QCOMPARE(gui_->shown[0].title, QString("Extract/Save item"));
  }

  // Every label, button, check box, radio button, group title and list header shows its text
  // whole with the font the program asks for.
  void everyTextFitsItsControl() {
    QCOMPARE(QFontInfo(ClassicFont()).family(), QString("Liberation Sans"));
    OpenWithoutBackup(Character("Fits.d2s", 3));
    QStringList cut;
    const auto plain = [](QString text) { return text.remove(QRegularExpression("&(?!&)")); };
    const std::vector<QWidget*> windows = Windows();
    app_->invfrm->show();  // laid out by its layout, at the size it opens with
    for (QWidget* window : windows) {
      window->ensurePolished();
      for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->isHidden() || !label->pixmap().isNull()) continue;
        // `fdir` shows the open character's path, whatever its length: data, not the program's
        // own words (and here a temporary folder's, which differs from one machine to another).
        if (label == form().fdir) continue;
        const QRect room = label->contentsRect();
        const bool fits =
            label->wordWrap()
                ? label->heightForWidth(room.width()) <= room.height()
                : label->fontMetrics().horizontalAdvance(plain(label->text())) <= room.width();
        if (!fits) cut << window->objectName() + "." + label->objectName() + ": " + label->text();
      }
      for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || button->isHidden()) continue;
        const int text = button->fontMetrics().horizontalAdvance(plain(button->text()));
        int room = button->width();
        if (qobject_cast<QPushButton*>(button) != nullptr) {
          room -= 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        } else {
          const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
          room -= button->style()->pixelMetric(
                      check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                      nullptr, button) +
                  button->style()->pixelMetric(
                      check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                      nullptr, button);
        }
        if (text > room)
          cut << window->objectName() + "." + button->objectName() + ": " + button->text();
      }
      for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        if (group->fontMetrics().horizontalAdvance(group->title()) > group->width() - 16) {
          cut << window->objectName() + "." + group->objectName() + ": " + group->title();
        }
      }
    }
    // Every name of the item table where the edit window shows the selected item.
    QLabel& edname = *app_->editem->edname;
    for (std::size_t i = 0; i < kItemTypeCount; ++i) {
      edname.setText(QString::fromStdString(ItemNameAt(i)));
      if (edname.heightForWidth(edname.contentsRect().width()) > edname.contentsRect().height()) {
        cut << "editem.edname: " + edname.text();
      }
    }
    // Every message box is as wide as its title bar needs.
    for (const QString& title : {QString("Satchelry"), QString("WARNING")}) {
      QMessageBox box(QMessageBox::NoIcon, title, "OK", QMessageBox::Ok);
      WidenForTitle(box);
      box.show();
      if (box.width() < TitleBarWidth(title)) cut << "message box: " + title;
      box.hide();
    }
    const QHeaderView* header = form().aptlist1->horizontalHeader();
    for (int column = 0; column < 6; ++column) {
      const QString text = form().aptlist1->model()->headerData(column, Qt::Horizontal).toString();
      if (header->fontMetrics().horizontalAdvance(text) > header->sectionSize(column))
        cut << "header: " + text;
    }
    QCOMPARE(cut.join("\n"), QString());
  }

  // The position page names the chosen row by its ID, as the list and every message do.
  void thePositionPageShowsTheChosenRowsId() {
    OpenWithoutBackup(Character("Amazon.d2s", 3));
    form().aptlist1->selectRow(0);
    gui_->answers.push_back(true);
    form().Button5->click();  // rows 1 and 2 remain
    form().PageControl1->setCurrentWidget(form().editpage);
    form().ibox->setCurrentIndex(1);
    QCOMPARE(form().iid->text(), QString("2"));
    // "Edit item" from this page edits the item picked here; its action list shows no
    // scroll bar while it is empty.
    form().aptlist1->clearSelection();
    Teditem& e = *app_->editem;
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(e.edname->text(), Cell(1, 1));
      QVERIFY(!e.ListView1->horizontalScrollBar()->isVisible());
      e.Button2->click();
    });
    form().Edititem1->trigger();
    QCOMPARE(gui_->Messages(), QStringList{});
    // Three digits fit, clear of "Accept changes".
    const QLabel& id = *form().iid;
    QVERIFY(id.fontMetrics().horizontalAdvance("254") <= id.width());
    QVERIFY(id.geometry().right() < form().Button9->geometry().left());
    QVERIFY(form().Label7->geometry().right() < id.geometry().left());
    QVERIFY(form().Label7->fontMetrics().horizontalAdvance(form().Label7->text()) <=
            form().Label7->width());
  }

  // A wait for another program's lock shows a window that says so, with a Cancel that stops
  // the wait; it goes once the wait is over.
  void aLockWaitShowsACancelButton() {
    const SystemFileService::LockWaiting wait = WaitWithCancel(&form());
    QVERIFY(wait.waiting("/saves/Hero.d2s"));
    QProgressDialog* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) shown = d;
    }
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->labelText(),
             QString("Another program is writing \"/saves/Hero.d2s\"; waiting for it to finish."));
    shown->cancel();
    QVERIFY(!wait.waiting("/saves/Hero.d2s"));
    wait.over();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QProgressDialog*>(w);
      QVERIFY(d == nullptr || !d->isVisible());
    }
  }

  // A command on an item in a socket refuses before it asks or opens anything, with the
  // socket's own message, and the selection stays.
  void refusalsComeBeforeQuestions() {
    Bytes armour = test::WithBits(test::kGameRecords27[3].bytes, record::kSocketCount, 1);
    Bytes gem =
        test::WithBits(test::kGameRecords104[3].bytes, {82, 24}, 'g' | ('c' << 8) | ('v' << 16));
    gem = test::WithBits(gem, {64, 1}, 1);
    armour.insert(armour.end(), gem.begin(), gem.end());
    const std::string path = dir_->Path("Gems.d2s");
    test::WriteFile(path, test::GameSave({armour}));
    OpenWithoutBackup(path);
    TForm1& f = form();
    const QString alone =
        "Item 1 (Chipped Amethyst) lies in a socket of item 0 (Hard Leather "
        "Armor); it goes with that item, and is not moved, edited, extracted or "
        "deleted on its own.";
    for (QPushButton* command : {f.Button5, f.Button6, f.Button1}) {
      f.aptlist1->selectRow(1);
      gui_->shown.clear();
      command->click();
      QCOMPARE(gui_->shown.size(), std::size_t{1});
      QCOMPARE(gui_->shown[0].kind, QString("message"));
      QCOMPARE(gui_->shown[0].text, alone);
      QCOMPARE(f.SelectedRow(), 1);
    }
    // The question before a delete has No for its default.
    f.aptlist1->selectRow(0);
    gui_->shown.clear();
    f.Button5->click();
    QCOMPARE(gui_->shown[0].flags, 0x134u);
    QCOMPARE(f.aptlist1->model()->rowCount(), 2);
  }

  // A window is centred the first time it shows; after that it opens where it was when it
  // was hidden, wherever the player moved it, and never drifts.
  void windowsKeepTheirPlace() {
    for (QDialog* window :
         std::initializer_list<QDialog*>{app_->aboutfrm.get(), app_->additm.get()}) {
      window->show();
      const QPoint centred = window->pos();
      window->hide();
      window->show();
      QCOMPARE(window->pos(), centred);
      window->move(centred + QPoint(37, 23));
      window->hide();
      for (int again = 0; again < 3; ++again) {
        window->show();
        QCOMPARE(window->pos(), centred + QPoint(37, 23));
        window->hide();
      }
      window->move(centred);  // as the other tests expect it
      window->show();
      window->hide();
    }
  }

  // Keys a desktop player expects: Ctrl+O, Ctrl+S, F1, Delete; on the position page the arrow
  // keys move the outline while the grid has the keyboard, and Enter in "Select item :" picks
  // the entry typed without a word.
  void keysPlayersExpect() {
    ShowActive();
    TForm1& f = form();
    gui_->shown.clear();
    QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(gui_->shown.size(), std::size_t{1});
    QCOMPARE(gui_->shown[0].title, QString("Open Diablo2 caracter"));
    OpenWithoutBackup(Character("Amazon.d2s", 3));
    gui_->shown.clear();
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(gui_->shown.back().kind, QString("modal"));
    QCOMPARE(gui_->shown.back().title, app_->savefrm->windowTitle());
    app_->savefrm->close();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    gui_->shown.clear();
    QTest::keyClick(&f, Qt::Key_F1);
    QCOMPARE(gui_->shown.size(), std::size_t{1});
    QCOMPARE(gui_->shown.back().title, app_->aboutfrm->windowTitle());
    app_->aboutfrm->close();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    f.aptlist1->setFocus();
    f.aptlist1->selectRow(0);
    gui_->shown.clear();
    QTest::keyClick(f.aptlist1, Qt::Key_Delete);
    QCOMPARE(gui_->shown.size(), std::size_t{1});
    QCOMPARE(gui_->shown[0].text, QString("Do you really want to delete this item ?"));

    f.PageControl1->setCurrentWidget(f.editpage);
    f.ibox->setCurrentIndex(0);
    f.Image1->setFocus();
    QCOMPARE(f.xpos->text(), QString("0"));
    QTest::keyClick(f.Image1, Qt::Key_Right);
    QTest::keyClick(f.Image1, Qt::Key_Down);
    QCOMPARE(f.xpos->text(), QString("1"));
    QCOMPARE(f.ypos->text(), QString("1"));
    for (int i = 0; i < 12; ++i) QTest::keyClick(f.Image1, Qt::Key_Right);
    QCOMPARE(f.xpos->text(), QString("9"));  // a one-cell-wide dagger stops at the edge

    f.ibox->setFocus();
    f.ibox->setCurrentIndex(-1);
    f.ibox->setEditText(f.ibox->itemText(2));
    gui_->shown.clear();
    QTest::keyClick(f.ibox, Qt::Key_Return);
    QVERIFY(gui_->shown.empty());
    QCOMPARE(f.ibox->currentIndex(), 2);
    QCOMPARE(f.iid->text(), QString("2"));
  }

  // A stack shows its size under the mouse.
  void aStacksSizeShowsInItsTooltip() {
    const std::string path = dir_->Path("Javelins.d2s");
    test::WriteFile(path,
                    test::GameSave({test::kGameRecords27[6].bytes, test::kGameRecords27[4].bytes}));
    OpenWithoutBackup(path);
    const auto tip = [&](int row, int column) {
      return form().aptlist1->model()->index(row, column).data(Qt::ToolTipRole).toString();
    };
    QCOMPARE(tip(0, 1), QString("Javelin\nQuantity: 57"));
    QCOMPARE(tip(0, 0), QString("0\nQuantity: 57"));
    QCOMPARE(tip(1, 1), QString("Scale Mail"));
  }

  // A message quotes names and paths as they are: "<b>" in a path is no markup.
  void messagesArePlainText() {
    QtGuiService real;
    QString format;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      format = box->textFormat() == Qt::PlainText ? "plain" : "other";
      box->accept();
    });
    real.Message(nullptr, "\"<b>x</b>.d2s\" is not a character.");
    QCOMPARE(format, QString("plain"));
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      format = box->textFormat() == Qt::PlainText ? "plain again" : "other";
      box->button(QMessageBox::No)->click();
    });
    QVERIFY(!real.Confirm(nullptr, "Delete <i>it</i> ?", "WARNING", kYesNoWarning));
    QCOMPARE(format, QString("plain again"));
  }

  void deleteAsksFirst() {
    OpenWithoutBackup(Character("Amazon.d2s", 3));
    const struct {
      const char* what;
      int select;
      bool yes;
      QStringList ids;
      QStringList messages;
    } cases[] = {
        {"No keeps the row", 1, false, {"0", "1", "2"}, {}},
        {"Yes removes it, IDs kept", 1, true, {"0", "2"}, {}},
        {"no row selected", -1, true, {"0", "2"}, {"No item selected"}},
    };
    for (const auto& c : cases) {
      form().aptlist1->clearSelection();
      if (c.select >= 0) form().aptlist1->selectRow(c.select);
      gui_->shown.clear();
      gui_->answers = {c.yes};
      form().Button5->click();
      QVERIFY2(gui_->shown.size() >= 1, c.what);
      QCOMPARE(gui_->shown[0].kind, QString("confirm"));
      QCOMPARE(gui_->shown[0].text, QString("Do you really want to delete this item ?"));
      QCOMPARE(gui_->shown[0].title, QString("WARNING"));
      QCOMPARE(gui_->shown[0].flags, 0x134u);  // Yes and No, the warning icon, No the default
      QCOMPARE(gui_->Messages(), c.messages);
      QStringList ids;
      for (int r = 0; r < form().aptlist1->model()->rowCount(); ++r) ids << Cell(r, 0);
      QCOMPARE(ids, c.ids);
      QCOMPARE(form().in->text(), QString("3"));
    }
  }

  void popupCommandsWorkBeforeAnyOpen() {
    gui_->answers = {true};
    form().Delteselecteditem1->trigger();
    form().Extractselecteditem1->trigger();
    QCOMPARE(gui_->Messages(), (QStringList{"No item selected", "No item selected"}));
    QCOMPARE(gui_->shown[0].kind, QString("confirm"));
  }
};

QTEST_MAIN(MainFormTest)
#include "mainform_test.moc"
