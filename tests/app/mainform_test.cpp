#include "app/mainform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "app/aboutfrm.h"
#include "app/additm.h"
#include "app/application.h"
#include "app/cfgfrm.h"
#include "app/discfrm.h"
#include "app/editem.h"
#include "app/exitem.h"
#include "app/histfrm.h"
#include "app/invfrm.h"
#include "app/listlayout.h"
#include "app/lockwait.h"
#include "app/savefrm.h"
#include "app/splashfrm.h"
#include "app/transfrm.h"
#include "app/windowstyle.h"
#include "editing/position.h"
#include "editing/positionedit.h"
#include "items/itemfile.h"
#include "model/nametables.h"
#include "model/opencharacter.h"
#include "model/recordfields.h"
#include "platform/faultyfileservice.h"
#include "platform/qtguiservice.h"
#include "platform/scriptedguiservice.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

using namespace satchelry;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Captions of a menu's entries, separators as "-".
QStringList Entries(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions)
    out << (a->isSeparator()
                ? QString("-")
                : a->objectName() + "=" + a->text() + (a->isEnabled() ? "" : " (disabled)"));
  return out;
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

  SystemFileService files_;
  std::unique_ptr<ScriptedGuiService> gui_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<test::TempDir> dir_;
  std::unique_ptr<test::TempDir> state_;  // the history's folder, as the program has one

  TForm1& form() { return *app_->Form1; }
  std::string Character(const std::string& name, std::uint8_t count) {
    std::vector<Bytes> records;
    for (int i = 0; i < count; ++i) {
      records.push_back(
          test::MakeRecord({.location = static_cast<std::uint8_t>(i == 1 ? 0x1C : 0),
                            .typeWord = static_cast<std::uint16_t>((39 + i) << 4),
                            .quality = static_cast<std::uint8_t>(i % 8),
                            .currentDurability = static_cast<std::uint8_t>(10 + i),
                            .maxDurability = static_cast<std::uint8_t>(i == 2 ? 0 : 40),
                            .filler = static_cast<std::uint8_t>(i)}));
    }
    const std::string path = dir_->Path(name);
    test::WriteFile(path, test::MakeCharacter(40, count, records));
    return path;
  }
  // Opens a character through the File menu, with the backup prompt switched off.
  void OpenWithoutBackup(const std::string& path) {
    app_->cfgfrm->CheckBox1->setChecked(false);
    gui_->paths.push_back(Q(path));
    form().Opencharacter1->trigger();
  }
  // Shows the main window, lets its splash come and go, and gives it the keyboard.
  void ShowActive() {
    gui_->shown.clear();
    form().show();
    QTRY_VERIFY(!gui_->shown.empty() && gui_->shown.back().kind == "modal" &&
                gui_->shown.back().title == "Satchelry");
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
  }
  QString Cell(int row, int column) {
    return form().aptlist1->model()->index(row, column).data().toString();
  }

 private slots:
  void initTestCase() {
    QApplication::setApplicationName("Satchelry");
    QApplication::setFont(ClassicFont());  // as the program sets it
  }
  void init() {
    dir_ = std::make_unique<test::TempDir>();
    state_ = std::make_unique<test::TempDir>();
    gui_ = std::make_unique<ScriptedGuiService>();
    app_ = std::make_unique<Application>(files_, *gui_,
                                         HistorySettings{.folder = state_->Path("history")});
  }
  void cleanup() {
    app_.reset();
    gui_.reset();
    dir_.reset();
    state_.reset();
  }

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
             (QStringList{"Additem1=Add item (disabled)", "Exportitem1=Extract item (disabled)",
                          "Deleteitem1=Delete item (disabled)", "-",
                          "Transfertinventory1=Transfert inventory", "-",
                          "Edititem1=Edit item (disabled)", "-", "Viewinventory1=View inventory"}));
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
    QCOMPARE(gui_->shown[0].request.filter, QString("Diablo2 caracter (*.d2s)|*.d2s"));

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

  void configurationDialogWaysOut() {
    Tcfgfrm& cfg = *app_->cfgfrm;
    QCOMPARE(cfg.windowTitle(), QString("Configuration"));
    QCOMPARE(cfg.size(), QSize(295, 153));
    QCOMPARE(cfg.CheckBox1->text(), QString("Always ask to create a backup when a char. is open"));
    QCOMPARE(cfg.CheckBox2->text(), QString("Use list optimisation (better item lisibility)"));
    QCOMPARE(cfg.CheckBox3->text(), QString("Keep every version a write replaces (Edit > Undo)"));
    QCOMPARE(cfg.Label1->text(), QString("Versions kept of each file :"));
    QCOMPARE(cfg.CheckBox1->pos(), QPoint(8, 8));
    QCOMPARE(cfg.CheckBox2->pos(), QPoint(8, 32));
    QCOMPARE(cfg.CheckBox3->pos(), QPoint(8, 56));
    QCOMPARE(cfg.SpinEdit1->value(), 100);
    QCOMPARE(cfg.Button1->geometry(), QRect(8, 120, 75, 25));
    QCOMPARE(cfg.Button2->geometry(), QRect(88, 120, 75, 25));
    QVERIFY(cfg.Button1->isDefault());
    QVERIFY(cfg.CheckBox1->isChecked() && cfg.CheckBox2->isChecked() && cfg.CheckBox3->isChecked());

    const struct {
      const char* way;
      std::function<void(Tcfgfrm&)> leave;
      bool ticked;
    } ways[] = {
        {"OK", [](Tcfgfrm& d) { d.Button1->click(); }, false},
        {"Cancel", [](Tcfgfrm& d) { d.Button2->click(); }, true},
        {"close box", [](Tcfgfrm& d) { d.close(); }, false},
    };
    for (const auto& way : ways) {
      gui_->whileShown.push_back([&](QDialog*) {
        cfg.CheckBox1->setChecked(false);
        cfg.CheckBox2->setChecked(false);
        QVERIFY2(cfg.SpinEdit1->isEnabled() == cfg.CheckBox3->isChecked(), way.way);
        cfg.CheckBox3->setChecked(true);
        QVERIFY2(cfg.SpinEdit1->isEnabled() && cfg.Label1->isEnabled(), way.way);
        cfg.CheckBox3->setChecked(false);
        // A number of versions means nothing while none are kept.
        QVERIFY2(!cfg.SpinEdit1->isEnabled() && !cfg.Label1->isEnabled(), way.way);
        cfg.SpinEdit1->setValue(7);
        way.leave(cfg);
        QVERIFY2(!cfg.isVisible(), way.way);
      });
      form().Configuration1->trigger();
      QVERIFY2(cfg.CheckBox1->isChecked() == way.ticked, way.way);
      QVERIFY2(cfg.CheckBox2->isChecked() == way.ticked, way.way);
      QVERIFY2(cfg.CheckBox3->isChecked() == way.ticked, way.way);
      QVERIFY2(app_->history.Settings().enabled == way.ticked, way.way);
      QCOMPARE(app_->history.Settings().keep, way.ticked ? 100u : 7u);
    }
    QCOMPARE(gui_->shown.back().kind, QString("modal"));
    QCOMPARE(gui_->shown.back().title, QString("Configuration"));
  }

  void extractWindowLayout() {
    Texitem& x = *app_->exitem;
    QCOMPARE(x.windowTitle(), QString("Extract/Save item"));
    QCOMPARE(x.size(), QSize(298, 147));
    const struct {
      QWidget* widget;
      QRect geometry;
    } controls[] = {
        {x.Bevel1, {8, 8, 281, 41}},   {x.Label1, {16, 18, 70, 16}},
        {x.iname, {88, 16, 193, 21}},  {x.GroupBox1, {8, 56, 281, 57}},
        {x.sdir, {8, 24, 193, 21}},    {x.Button1, {208, 21, 67, 25}},
        {x.Button2, {8, 120, 75, 25}}, {x.Button3, {88, 120, 75, 25}},
    };
    for (const auto& c : controls) QCOMPARE(c.widget->geometry(), c.geometry);
    QCOMPARE(x.Label1->text(), QString("Item name :"));
    QCOMPARE(x.GroupBox1->title(), QString("Save as..."));
    QCOMPARE(x.iname->maxLength(), 30);
    QVERIFY(x.sdir->isReadOnly());
    QVERIFY(x.Button2->isDefault());
    QCOMPARE(x.Button1->text() + x.Button2->text() + x.Button3->text(),
             QString("BrowseSaveCancel"));
    // A character an item file cannot store is refused as it is typed.
    x.iname->clear();
    for (QChar typed : QString::fromUtf8("Ax\u2603e\u00e9")) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
      QApplication::sendEvent(x.iname, &press);
    }
    QCOMPARE(x.iname->text(), QString::fromUtf8("Axe\u00e9"));
  }

  void extractFlow() {
    const std::string path = Character("Rogue.d2s", 3);
    OpenWithoutBackup(path);
    const std::string out = dir_->Path("Dagger.d2i");
    Texitem& x = *app_->exitem;

    // Worn items are refused before the window shows.
    form().aptlist1->selectRow(1);
    gui_->shown.clear();
    form().Button1->click();
    QCOMPARE(gui_->Messages(),
             QStringList{"You MAY not extract items who are not stored in the inventory/stash !! "
                         "(will be fixed in next version). If you want to extract this item, copy "
                         "it in your inventory first"});
    QCOMPARE(gui_->shown.size(), size_t{1});

    // Save with no destination writes nothing and keeps the window; Browse then Save writes.
    form().aptlist1->selectRow(0);
    gui_->shown.clear();
    gui_->paths = {Q(out)};
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(x.iname->text(), QString("Dagger"));
      x.Button2->click();
      QVERIFY(x.isVisible());
      x.Button1->click();
      QCOMPARE(x.sdir->text(), Q(out));
      x.iname->setText("My dagger");
      x.Button2->click();
      QVERIFY(!x.isVisible());
    });
    form().Exportitem1->trigger();
    QCOMPARE(gui_->Messages(),
             (QStringList{"Select a destination firt", "Item exported to file :" + Q(out)}));
    const auto& save = gui_->shown[2];
    QCOMPARE(save.kind, QString("save"));
    QCOMPARE(save.title, QString("Save item as..."));
    QCOMPARE(save.request.filter, QString("Diablo2 item file (*.d2i)|*.d2i"));
    QCOMPARE(save.request.defaultSuffix, QString("d2i"));
    QVERIFY(save.request.promptOverwrite);  // the dialog asks before replacing
    Bytes source = test::ReadFile(path);
    source = Bytes(source.begin() + 44, source.begin() + 44 + 28);
    QCOMPARE(test::ReadFile(out), *ItemFileImage(source, "My dagger"));

    // A second extraction without Browse asks before replacing that file: No writes nothing
    // and keeps the window open with its path; Yes replaces it.
    const Bytes first = test::ReadFile(out);
    form().aptlist1->selectRow(2);
    gui_->shown.clear();
    gui_->answers = {false, true};
    gui_->whileShown.push_back([&](QDialog*) {
      x.Button2->click();
      QVERIFY(x.isVisible());
      QCOMPARE(x.sdir->text(), Q(out));
      QCOMPARE(test::ReadFile(out), first);
      x.Button2->click();
    });
    form().Extractselecteditem1->trigger();
    QCOMPARE(gui_->shown[1].kind, QString("confirm"));
    QCOMPARE(gui_->shown[1].text, "\"" + Q(out) + "\" already exists. Do you want to replace it ?");
    QCOMPARE(gui_->shown[1].title, QString("WARNING"));
    QCOMPARE(gui_->shown[1].flags, 0x134u);  // No is the default: Enter twice keeps the file
    QCOMPARE(gui_->shown[2].kind, QString("confirm"));
    QCOMPARE(gui_->Messages(), QStringList{"Item exported to file :" + Q(out)});
    // The last record ends the file: its trailing byte is stored as 0x00.
    source = test::ReadFile(path);
    source = Bytes(source.begin() + 44 + 54, source.end());
    QCOMPARE(source.size(), size_t{27});
    source.push_back(0x00);
    QCOMPARE(test::ReadFile(out), *ItemFileImage(source, "Kris"));
    QCOMPARE(form().in->text(), QString("3"));
    QCOMPARE(form().aptlist1->model()->rowCount(), 3);

    // Cancel writes nothing.
    std::filesystem::remove(out);
    gui_->whileShown.push_back([&](QDialog*) { x.Button3->click(); });
    form().Button1->click();
    QVERIFY(!std::filesystem::exists(out));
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

  // Add item: the row, the add window's place written into the item file, and its refusals.
  void addItemFlow() {
    Bytes source = test::MakeRecord({.location = 0x00,
                                     .typeWord = 281 << 4,
                                     .quality = 4,
                                     .currentDurability = 0,
                                     .maxDurability = 0});
    source.push_back(0x00);
    const std::string ring = dir_->Path("ring.d2i");
    test::WriteFile(ring, *ItemFileImage(source, "Ring of Hope"));
    Tadditm& w = *app_->additm;
    QCOMPARE(w.windowTitle(), QString("Add item - Configure position"));
    QCOMPARE(w.size(), QSize(369, 316));
    QCOMPARE(w.Image1->geometry(), QRect(47, 71, 298, 122));
    QCOMPARE(w.shp->geometry(), QRect(52, 74, 28, 28));
    QVERIFY(!w.o3->isEnabled() && !w.o4->isEnabled() && !w.pbox->isEnabled());
    QCOMPARE(w.pbox->currentText(), QString("Inventory/Stash"));

    // Through the pop-up menu before any character is open: ID 1, and `in` shows 1.
    gui_->paths = {Q(ring)};
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(w.idir->text(), Q(ring));
      QCOMPARE(w.shp->size(), QSize(29, 29));  // Ring :1x1
      w.Button5->click();  // Left at column 0 and Up at row 0: the outline stays on the grid
      w.Button2->click();
      QCOMPARE(w.xpos->text() + "," + w.ypos->text(), QString("0,0"));
      for (int i = 0; i < 20; ++i) w.Button4->click();  // and stops at the last column
      QCOMPARE(w.xpos->text(), QString("9"));
      for (int i = 0; i < 6; ++i) w.Button5->click();
      w.Button3->click();
      w.Button3->click();
      QCOMPARE(w.shp->pos(), QPoint(52 + 29 * 3, 74 + 29 * 2));
      w.Button1->click();
      QVERIFY(!w.isVisible());
    });
    form().Additem2->trigger();
    QCOMPARE(gui_->shown[0].kind, QString("open"));
    QCOMPARE(gui_->shown[0].title, QString("Add Diablo2 item"));
    QCOMPARE(gui_->shown[0].request.filter, QString("Diablo2 item file(*.d2i)|*.d2i"));
    QCOMPARE(gui_->Messages(), QStringList{});
    QCOMPARE(Cell(0, 0), QString("1"));
    QCOMPARE(Cell(0, 1), QString("Ring of Hope"));
    QCOMPARE(Cell(0, 2), QString("Magic (bleue)"));
    QCOMPARE(Cell(0, 4), QString("Indest."));
    QCOMPARE(Cell(0, 6), Q(ring));
    QCOMPARE(form().in->text(), QString("1"));
    QCOMPARE(w.tval->text(), QString("134"));
    Bytes expected = test::WithBits(*ItemFileImage(source, "Ring of Hope"), record::kColumn, 3);
    expected = test::WithBits(expected, record::kRow, 2);
    QCOMPARE(test::ReadFile(ring), expected);

    // Five rows: the adds get IDs 6 and 7; the window keeps its container and place.
    OpenWithoutBackup(Character("Five.d2s", 5));
    gui_->shown.clear();
    gui_->paths = {Q(ring), Q(ring)};
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(w.xpos->text() + "," + w.ypos->text(), QString("3,2"));
      w.o2->setChecked(true);
      QCOMPARE(w.Image1->width(), 181);
      QCOMPARE(w.shp->pos(), QPoint(52, 74));
      w.Button1->click();
    });
    form().Button2->click();
    form().Button2->click();  // closed from its title bar: the row stays, the file as it was
    QCOMPARE(Cell(5, 0), QString("6"));
    QCOMPARE(Cell(6, 0), QString("7"));
    QCOMPARE(form().in->text(), QString("7"));
    expected = test::WithBits(expected, record::kColumn, 0);
    expected = test::WithBits(expected, record::kRow, 0);
    expected = test::WithBits(expected, record::kContainerCode, 4);
    QCOMPARE(test::ReadFile(ring), expected);

    // A file too short to be an item adds no row.
    test::WriteFile(dir_->Path("short.d2i"), Bytes(expected.begin(), expected.begin() + 30));
    gui_->shown.clear();
    gui_->paths = {Q(dir_->Path("short.d2i"))};
    form().Button2->click();
    QCOMPARE(gui_->Messages(),
             QStringList{Q("\"" + dir_->Path("short.d2i") +
                           "\" is not an item "
                           "file: it holds 30 bytes, too few for an item name.")});
    QCOMPARE(form().aptlist1->model()->rowCount(), 7);
    QCOMPARE(form().in->text(), QString("7"));
    // Cancelled: nothing changes.
    gui_->paths = {std::nullopt};
    form().Button2->click();
    QCOMPARE(form().aptlist1->model()->rowCount(), 7);
  }

  // On a full character, moving the outline and switching containers touch no file, and
  // choosing an item reads none: the character's bytes are held since it was opened.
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

  void editItemWindowLayout() {
    Teditem& e = *app_->editem;
    QCOMPARE(e.windowTitle(), QString("Edit item"));
    QCOMPARE(e.size(), QSize(464, 262));
    const struct {
      QWidget* widget;
      QRect geometry;
    } controls[] = {
        {e.irare, {64, 28, 145, 21}},      {e.GroupBox2, {8, 56, 201, 41}},
        {e.GroupBox1, {8, 104, 201, 113}}, {e.imax, {40, 21, 49, 21}},
        {e.iactu, {144, 21, 49, 21}},      {e.Label4, {8, 56, 177, 41}},
        {e.Button1, {8, 232, 75, 25}},     {e.Button2, {88, 232, 75, 25}},
        {e.GroupBox3, {216, 8, 241, 249}}, {e.idesign, {88, 48, 145, 21}},
        {e.ListView1, {8, 96, 225, 113}},  {e.Button4, {160, 216, 75, 25}},
    };
    for (const auto& c : controls) QCOMPARE(c.widget->geometry(), c.geometry);
    QCOMPARE(e.irare->count(), 8);
    QCOMPARE(e.irare->itemText(4), QString("Magic (bleue)"));
    QCOMPARE(e.idesign->count(), 361);
    QCOMPARE(e.idesign->itemText(360), QString("Perfect Skull"));
    QCOMPARE(e.ComboBox2->count(), 0);
    QCOMPARE(e.ListView1->columnCount(), 2);
    QCOMPARE(e.ListView1->horizontalHeaderItem(1)->text(), QString("Action"));
    QCOMPARE(e.ListView1->columnWidth(0), 30);
    QCOMPARE(e.ListView1->columnWidth(1), 200);
    QCOMPARE(e.Label4->text(), QString("If you want to create an indestructible item, the BOTH "
                                       "values must be 0 (NULL)"));
    QVERIFY(e.Button1->isDefault());
    QVERIFY(!e.ioi->isChecked() && !e.ios->isChecked());
  }

  void editItemFlow() {
    const std::string path = Character("Edit.d2s", 3);
    OpenWithoutBackup(path);
    Teditem& e = *app_->editem;
    // No row selected: the editor does not show.
    gui_->shown.clear();
    form().Button6->click();
    QCOMPARE(gui_->Messages(), QStringList{"No item selected"});
    QCOMPARE(gui_->shown.size(), size_t{1});

    // Row 2 is indestructible (DMAX "Indest.") with DACT 12, its rarity "Normal".
    form().aptlist1->selectRow(2);
    const Bytes before = test::ReadFile(path);
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(e.edname->text(), QString("Kris"));
      QCOMPARE(e.imax->text(), QString("0"));
      QCOMPARE(e.iactu->text(), QString("12"));
      QCOMPARE(e.irare->currentText(), QString("Normal"));
      QCOMPARE(e.irare->currentIndex(), 2);
      QCOMPARE(e.idesign->currentText(), QString("Kris"));
      QVERIFY(e.ioi->isChecked());
      e.imax->setText("300");  // refused: nothing written, the window stays
      e.Button1->click();
      QVERIFY(e.isVisible());
      QCOMPARE(test::ReadFile(path), before);
      e.Button3->click();  // the advanced editor's buttons do nothing
      e.irare->setCurrentIndex(7);
      e.imax->setText("250");
      e.ios->setChecked(true);
      e.Button1->click();
      QVERIFY(!e.isVisible());
    });
    form().Edititem1->trigger();
    QCOMPARE(gui_->Messages(),
             (QStringList{"\"MAX :\" must hold a whole number from 0 to 255 (0 for "
                          "indestructible), not \"300\"; nothing was saved.",
                          "The item has been updated"}));
    QCOMPARE(Cell(2, 2), QString("Unique item (gold)"));
    QCOMPARE(Cell(2, 4), QString("250"));
    QCOMPARE(Cell(2, 5), QString("12"));
    const std::size_t base = 44 + 54;
    Bytes expected = test::WithBits(before, record::kSocketed, 1, base);
    expected = test::WithBits(expected, record::kQuality, 7, base);
    expected = test::WithBits(expected, record::kMaxDurability, 250, base);
    QCOMPARE(test::ReadFile(path), expected);

    // Cancel after changing everything writes nothing; the next edit fills the boxes again.
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      e.imax->setText("1");
      e.iactu->setText("1");
      e.irare->setCurrentIndex(0);
      e.ioi->setChecked(false);
      e.Button2->click();
    });
    form().Editselecteditem1->trigger();
    QCOMPARE(test::ReadFile(path), expected);
    QCOMPARE(Cell(2, 4), QString("250"));
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(e.imax->text(), QString("250"));
      QVERIFY(e.ioi->isChecked() && e.ios->isChecked());
    });
    form().Button6->click();
  }

  void transferWindowFlow() {
    Ttransfrm& t = *app_->transfrm;
    QCOMPARE(t.windowTitle(), QString("Transfert inventory"));
    QCOMPARE(t.size(), QSize(310, 168));
    const struct {
      QWidget* widget;
      QRect geometry;
    } controls[] = {
        {t.GroupBox1, {8, 8, 289, 57}}, {t.iorig, {8, 24, 193, 21}},
        {t.Button1, {208, 22, 75, 25}}, {t.GroupBox2, {8, 72, 289, 49}},
        {t.idest, {8, 18, 193, 21}},    {t.Button2, {208, 16, 75, 25}},
        {t.Button3, {8, 136, 75, 25}},  {t.Button4, {88, 136, 75, 25}},
    };
    for (const auto& c : controls) QCOMPARE(c.widget->geometry(), c.geometry);
    QVERIFY(t.iorig->isReadOnly() && t.idest->isReadOnly());
    QVERIFY(t.Button3->isDefault());
    QCOMPARE(t.GroupBox1->title(), QString("Original character inventory :"));
    QCOMPARE(t.GroupBox2->title(), QString("Inventory destinator :"));
    QVERIFY(t.lseek->isHidden() && t.lseek2->isHidden());

    // The open character is the destination: after the transfer the window shows its new rows.
    const std::string to = Character("To.d2s", 3);
    const Bytes before = test::ReadFile(to);
    OpenWithoutBackup(to);
    const std::string from = Character("From.d2s", 1);
    gui_->shown.clear();
    gui_->paths = {Q(from), Q(dir_->Path(".") + "/To.d2s")};
    gui_->whileShown.push_back([&](QDialog*) {
      t.Button1->click();
      t.Button2->click();
      t.Button3->click();
      QVERIFY(t.isVisible());  // the window stays open after a transfer
      QCOMPARE(t.lseek->text() + t.lseek2->text(), QString("00"));
    });
    form().Transfertinventory1->trigger();
    QCOMPARE(gui_->shown[1].title, QString("Select original character inventory"));
    QCOMPARE(gui_->shown[1].request.filter, QString("Diablo2 caracter (*.d2s)|*.d2s"));
    QCOMPARE(gui_->shown[2].title, QString("Select inventory destinator"));
    QCOMPARE(gui_->Messages(),
             QStringList{"Your character inventory has been copied with success !"});
    // The same header length: the source whole, then the longer destination's own tail.
    Bytes expected = test::ReadFile(from);
    expected.insert(expected.end(), before.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                    before.end());
    QCOMPARE(test::ReadFile(to), expected);
    QCOMPARE(form().aptlist1->model()->rowCount(), 1);
    QCOMPARE(form().in->text(), QString("1"));
    QCOMPARE(app_->table.state.image, test::ReadFile(to));

    // The paths stay; a failure says so and writes nothing.
    std::filesystem::remove(from);
    const Bytes kept = test::ReadFile(to);
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(t.iorig->text(), Q(from));
      t.Button3->click();
      t.Button4->click();
    });
    form().Transfertinventory1->trigger();
    QCOMPARE(gui_->Messages(), QStringList{Q("Error, check the character configuration and try "
                                             "again\n\nCannot open \"" +
                                             from + "\": No such file or directory.")});
    QCOMPARE(test::ReadFile(to), kept);
  }

  void splashClosesItselfAndItsTimerStops() {
    Tsplashfrm& s = *app_->splashfrm;
    QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(s.size(), QSize(227, 227));
    QCOMPARE(s.Image1->pixmap().size(), QSize(227, 227));
    QVERIFY(!s.time.isActive());
    s.show();
    QVERIFY(s.time.isActive());
    QCOMPARE(s.time.interval(), 3000);
    QTest::keyClick(&s, Qt::Key_Escape);  // it takes no input for its three seconds
    QVERIFY(s.isVisible() && s.time.isActive());
    s.time.start(1);  // the timer itself closes the window, without three seconds of waiting
    QTRY_VERIFY(!s.isVisible());
    QVERIFY(!s.time.isActive());
    // Showing the main window shows the splash.
    gui_->shown.clear();
    form().show();
    QTRY_COMPARE(gui_->shown.size(), size_t{1});
    QCOMPARE(gui_->shown[0].kind, QString("modal"));
    QCOMPARE(gui_->shown[0].title, QString("Satchelry"));
  }

  void aboutAndDisclaimerTexts() {
    Taboutfrm& a = *app_->aboutfrm;
    Tdiscfrm& d = *app_->discfrm;
    const struct {
      QWidget* window;
      QString title;
      QSize size;
    } windows[] = {{&a, "About", {361, 229}}, {&d, "ALPHA release disclamer", {345, 244}}};
    for (const auto& w : windows) {
      QCOMPARE(w.window->windowTitle(), w.title);
      QCOMPARE(w.window->size(), w.size);
      QCOMPARE(w.window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    }
    const struct {
      QLabel* label;
      QString text;
    } texts[] = {
        {a.Label1, "Satchelry, by the Satchelry developers"},
        {a.Label2, "developers@satchelry.github.io"},
        {a.Label3,
         "Thank you for using my inventory editor. If you find a bug or something "
         "else, don't forget to keep me informed. !"},
        {a.Label5,
         "If you want more informations about updates etc..., visit the official "
         "Satchelry site :"},
        {a.Label6, "https://satchelry.github.io/"},
        {a.Label7, "Bugs reports, etc... should be send to :"},
        {a.Label8, "bugs@satchelry.github.io"},
        {d.Label1, "Satchelry V0.4 ALPHA"},
        {d.Label2, "(c) 2026 The Satchelry developers. All rights reserved."},
        {d.Label3,
         "This Satchelry is ALPHA, that mean it is NOT stable and optmimized !! You "
         "MUST create a backup of your character first !"},
        {d.Label4, ""},
        {d.Label5, ""},
        {d.Label6,
         "This program is not endorsed by Blizzard or any Diablo2 developer(s). Use it "
         "at your own risk !"},
    };
    for (const auto& t : texts) QCOMPARE(t.label->text(), t.text);
    QVERIFY(a.Label1->font().bold() && d.Label1->font().bold());
    QVERIFY(a.Label3->wordWrap() && d.Label3->wordWrap() && d.Label6->wordWrap());
    QCOMPARE(a.Button2->text() + "|" + a.Button1->text() + "|" + d.Button1->text(),
             QString("OK|Disclaimer|Close"));
    QCOMPARE(a.Button2->size(), QSize(113, 25));
    QCOMPARE(d.Button1->size(), QSize(105, 25));
    QVERIFY(a.Button2->isDefault() && d.Button1->isDefault());
    QCOMPARE(d.Image1->pixmap().size(), QSize(32, 32));
  }

  // The link turns red under the pointer and blue again over its group box; it and the Help
  // menu open the same address; the e-mail address does nothing.
  void aboutLinkColoursAndAddresses() {
    Taboutfrm& a = *app_->aboutfrm;
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    const auto colour = [&] { return a.Label6->palette().color(QPalette::WindowText); };
    QCOMPARE(colour(), QColor(0, 0, 255));
    QCOMPARE(a.Label8->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(a.Label6->cursor().shape(), Qt::PointingHandCursor);
    const auto moveOver = [](QWidget* widget, QPoint at) {
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(widget, &move);
    };
    moveOver(a.Label6, {5, 5});
    QCOMPARE(colour(), QColor(255, 0, 0));
    moveOver(a.Label8, {5, 5});  // the e-mail address changes nothing
    QCOMPARE(colour(), QColor(255, 0, 0));
    moveOver(a.GroupBox1, {300, 70});
    QCOMPARE(colour(), QColor(0, 0, 255));
    gui_->shown.clear();
    QTest::mouseClick(a.Label8, Qt::LeftButton);
    QCOMPARE(gui_->shown.size(), size_t{0});
    QTest::mouseClick(a.Label6, Qt::LeftButton);
    form().VisittheofficialSatchelrywebsite1->trigger();
    QCOMPARE(gui_->shown.size(), size_t{2});
    for (const auto& shown : gui_->shown) {
      QCOMPARE(shown.kind, QString("address"));
      QCOMPARE(shown.text, QString("https://satchelry.github.io/"));
    }
    // Where no browser starts, a message gives the address to copy, from either place.
    gui_->addressOpens = false;
    gui_->shown.clear();
    QTest::mouseClick(a.Label6, Qt::LeftButton);
    form().VisittheofficialSatchelrywebsite1->trigger();
    const QString noBrowser =
        "No web browser could be started to show the Satchelry website. Its address, to copy "
        "into a browser:\nhttps://satchelry.github.io/";
    QCOMPARE(gui_->Messages(), (QStringList{noBrowser, noBrowser}));
    QCOMPARE(gui_->shown[1].owner, static_cast<QWidget*>(&a));
    QCOMPARE(gui_->shown[3].owner, static_cast<QWidget*>(&form()));
    gui_->addressOpens = true;
    // "Disclaimer" shows the Disclaimer above the About window.
    gui_->shown.clear();
    a.Button1->click();
    QCOMPARE(gui_->shown.size(), size_t{1});
    QCOMPARE(gui_->shown[0].title, QString("ALPHA release disclamer"));
    QVERIFY(a.isVisible());
    a.Button2->click();
    QVERIFY(!a.isVisible());
    gui_->shown.clear();
    form().About1->trigger();
    form().Disclamer1->trigger();
    form().Help2->trigger();  // does nothing
    QCOMPARE(gui_->shown.size(), size_t{2});
    QCOMPARE(gui_->shown[0].title + "|" + gui_->shown[1].title,
             QString("About|ALPHA release disclamer"));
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
    const QString what = "Drop one character (.d2s) to open it, or one item file (.d2i) to add it.";
    const struct {
      QStringList paths;
      QStringList messages;
      int rows;
    } cases[] = {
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

  void aClickOnTheAddWindowsBackgroundIsOk() {
    Bytes source = test::MakeRecord({.column = 2, .container = 4});
    source.push_back(0x00);
    const std::string item = dir_->Path("bg.d2i");
    test::WriteFile(item, *ItemFileImage(source, "Bg"));
    gui_->paths = {Q(item)};
    gui_->whileShown.push_back([&](QDialog* w) {
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(200, 300));
      QVERIFY(!w->isVisible());
    });
    form().Additem2->trigger();
    QCOMPARE(app_->additm->tval->text(), QString("0"));
    QCOMPARE(test::ReadFile(item),
             test::WithBits(test::WithBits(*ItemFileImage(source, "Bg"), record::kColumn, 0),
                            record::kContainerCode, 0));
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
    const std::initializer_list<QWidget*> windows = {&form(),
                                                     app_->exitem.get(),
                                                     app_->aboutfrm.get(),
                                                     app_->savefrm.get(),
                                                     app_->editem.get(),
                                                     app_->additm.get(),
                                                     app_->transfrm.get(),
                                                     app_->discfrm.get(),
                                                     app_->cfgfrm.get(),
                                                     app_->histfrm.get(),
                                                     app_->invfrm.get()};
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
    const std::initializer_list<QWidget*> windows = {&form(),
                                                     app_->exitem.get(),
                                                     app_->aboutfrm.get(),
                                                     app_->savefrm.get(),
                                                     app_->editem.get(),
                                                     app_->additm.get(),
                                                     app_->transfrm.get(),
                                                     app_->discfrm.get(),
                                                     app_->cfgfrm.get(),
                                                     app_->histfrm.get(),
                                                     app_->invfrm.get()};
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

  // One more than the largest ID: after a delete and a save, an added item takes no ID that
  // the table shows already. The add dialog starts where the last item file came from.
  void addedRowsTakeAnIdNoRowHasAndTheDialogStartsAtTheLastItemFile() {
    const std::string path = Character("Ids.d2s", 5);
    OpenWithoutBackup(path);
    form().aptlist1->selectRow(1);
    gui_->answers = {true};
    form().Button5->click();
    form().Savecharacter1->trigger();
    QCOMPARE(form().in->text(), QString("3"));  // four rows, IDs 0, 2, 3 and 4
    std::filesystem::create_directories(dir_->Path("items"));
    Bytes source = test::MakeRecord({.typeWord = 346 << 4});
    source.push_back(0x00);
    const std::string potion = dir_->Path("items/potion.d2i");
    test::WriteFile(potion, *ItemFileImage(source, "Potion"));
    gui_->shown.clear();
    gui_->paths = {Q(potion), Q(potion)};
    gui_->whileShown = {[](QDialog* w) { w->reject(); }, [](QDialog* w) { w->reject(); }};
    form().Button2->click();
    form().Button2->click();
    QCOMPARE(Cell(4, 0), QString("5"));
    QCOMPARE(Cell(5, 0), QString("6"));
    QCOMPARE(gui_->shown[0].request.startPath, QString());
    QCOMPARE(gui_->shown[2].request.startPath, Q(dir_->Path("items") + "/"));
  }

  // A compact record of 1.04 to 1.06 holds no rarity and no durability: the editor shows them
  // disabled and writes the flags alone.
  void recordsWithoutRarityOrDurabilityHaveThoseControlsOff() {
    const std::string path = dir_->Path("Bow.d2s");
    test::WriteFile(path,
                    test::GameSave({test::kGameRecords104[3].bytes, test::kGameRecords104[1].bytes,
                                    test::kGameRecords27[6].bytes}));
    OpenWithoutBackup(path);
    const Bytes before = test::ReadFile(path);
    QCOMPARE(Cell(0, 1), QString("Scroll of Town Portal"));
    QCOMPARE(Cell(1, 1), QString("Buckler"));
    Teditem& e = *app_->editem;
    form().aptlist1->selectRow(0);
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      QVERIFY(!e.irare->isEnabled() && !e.imax->isEnabled() && !e.iactu->isEnabled());
      e.ioi->setChecked(false);
      e.Button1->click();
    });
    form().Button6->click();
    QCOMPARE(gui_->Messages(), QStringList{"The item has been updated"});
    QCOMPARE(test::ReadFile(path),
             test::WithBits(before, record::kIdentified, 0, test::kGameFirstRecord));
    form().aptlist1->selectRow(1);  // a 31-byte buckler has them all
    gui_->whileShown.push_back([&](QDialog*) {
      QVERIFY(e.irare->isEnabled() && e.imax->isEnabled() && e.iactu->isEnabled());
      QCOMPARE(e.imax->text(), QString("12"));
      QVERIFY(!e.iqty->isVisible());  // no stack
      e.Button2->click();
    });
    form().Button6->click();
    // A javelin's type wears not: its rarity is edited, its durability boxes are off.
    form().aptlist1->selectRow(2);
    QCOMPARE(Cell(2, 4), QString("Indest."));
    gui_->whileShown.push_back([&](QDialog*) {
      QVERIFY(e.irare->isEnabled() && !e.imax->isEnabled() && !e.iactu->isEnabled());
      QVERIFY(e.iqty->isVisible());
      QCOMPARE(e.iqty->text(), QString("57"));  // the stack's size, to read
      e.Button2->click();
    });
    form().Button6->click();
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

  // The edit window shows the widest name of the item table whole in its caption, and from
  // its first letter in the design box.
  void theEditWindowShowsALongNameFromItsStart() {
    const std::string path = dir_->Path("Shaft.d2s");
    test::WriteFile(path, test::MakeCharacter(40, 1, {test::MakeRecord({.typeWord = 92 << 4})}));
    OpenWithoutBackup(path);
    form().aptlist1->selectRow(0);
    int cursor = -1;
    QString caption;
    gui_->whileShown = {[&](QDialog*) {
      cursor = app_->editem->idesign->lineEdit()->cursorPosition();
      caption = app_->editem->edname->text();
    }};
    form().Button6->click();
    QCOMPARE(caption, QString("Shaft of the Horadric Staff"));
    QCOMPARE(cursor, 0);
  }

  // Every write of the editor can be taken back from the Edit menu or with Ctrl+Z and
  // Ctrl+Y, named after its operation; items not yet saved are dropped only after a question
  // whose default is No; a change made since is never undone over; the history window lists
  // the versions and restores one.
  void undoRedoAndTheHistoryWindowTakeWritesBack() {
    const std::string path = Character("Undo.d2s", 3);
    const Bytes original = test::ReadFile(path);
    ShowActive();
    OpenWithoutBackup(path);
    TForm1& f = form();
    QVERIFY(!f.Undo1->isEnabled() && !f.Redo1->isEnabled() && f.History1->isEnabled());
    f.aptlist1->selectRow(0);
    gui_->whileShown = {[&](QDialog*) {
      app_->editem->imax->setText("77");
      app_->editem->Button1->click();
    }};
    f.Button6->click();
    const Bytes edited = test::ReadFile(path);
    QVERIFY(edited != original);
    const QString operation = "Edit the rarity, flags and durabilities of item 0 (Dagger)";
    QCOMPARE(f.Undo1->text(), "&Undo " + operation);
    QVERIFY(f.Undo1->isEnabled());

    f.activateWindow();  // back from the edit window
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(test::ReadFile(path), original);
    QCOMPARE(Cell(0, 4), QString("40"));  // the table read again
    QCOMPARE(f.StatusBar1->currentMessage(), "Undo: " + operation);
    QVERIFY(!f.Undo1->isEnabled());
    QCOMPARE(f.Redo1->text(), "&Redo " + operation);
    QTest::keyClick(&f, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(test::ReadFile(path), edited);
    QCOMPARE(Cell(0, 4), QString("77"));
    QTest::keyClick(&f, Qt::Key_Z,
                    Qt::ControlModifier | Qt::ShiftModifier);  // nothing left to redo
    QCOMPARE(test::ReadFile(path), edited);

    // A row deleted and not saved: Undo asks first, and No keeps everything as it is.
    f.aptlist1->selectRow(1);
    gui_->answers = {true};
    f.Button5->click();
    QCOMPARE(f.aptlist1->model()->rowCount(), 2);
    gui_->shown.clear();
    gui_->answers = {false};
    f.Undo1->trigger();
    QCOMPARE(gui_->shown.size(), std::size_t{1});
    QCOMPARE(gui_->shown[0].text,
             QString("Undo reads the character again from its file: the items added or "
                     "deleted since it was last saved will be dropped. Go on ?"));
    QCOMPARE(gui_->shown[0].flags, 0x134u);
    QCOMPARE(test::ReadFile(path), edited);
    QCOMPARE(f.aptlist1->model()->rowCount(), 2);
    gui_->answers = {true};
    f.Undo1->trigger();
    QCOMPARE(test::ReadFile(path), original);
    QCOMPARE(f.aptlist1->model()->rowCount(), 3);

    // The game saved since: nothing is redone over it.
    Bytes theirs = original;
    theirs.push_back(0x00);
    test::WriteFile(path, theirs);
    gui_->shown.clear();
    f.Redo1->trigger();
    QCOMPARE(gui_->Messages(),
             QStringList{"\"" + Q(path) + "\" changed since this editor took back \"" + operation +
                         "\" (the game may have saved it); nothing was redone."});
    QCOMPARE(test::ReadFile(path), theirs);
    test::WriteFile(path, original);

    // The history window: version 1, undone; Restore writes back what it replaced.
    gui_->shown.clear();
    QStringList listed;
    gui_->whileShown = {[&](QDialog*) {
      Thistfrm& h = *app_->histfrm;
      for (int row = 0; row < h.hlist->rowCount(); ++row) {
        listed << h.hlist->item(row, 0)->text() + " " + h.hlist->item(row, 2)->text() + " " +
                      h.hlist->item(row, 3)->text();
      }
      QVERIFY(!h.Button1->isEnabled());
      h.hlist->selectRow(0);
      QVERIFY(h.Button1->isEnabled());
      h.Button1->click();
    }};
    f.History1->trigger();
    QCOMPARE(listed, QStringList{"1 " + operation + " undone"});
    QCOMPARE(gui_->shown[0].title, QString("History of the character"));
    QCOMPARE(test::ReadFile(path), original);  // what version 1 replaced is what the file holds
    QCOMPARE(f.Undo1->text(),
             QString("&Undo Restore version 1, from before \"") + operation + "\"");

    // A damaged version says so in its row, and why under the mouse.
    const std::string folder = state_->Path("history") + "/" + test::HistoryKey(path);
    std::filesystem::resize_file(folder + "/000001.before", 10);
    QStringList states, tips;
    gui_->whileShown = {[&](QDialog*) {
      Thistfrm& h = *app_->histfrm;
      for (int row = 0; row < h.hlist->rowCount(); ++row) {
        states << h.hlist->item(row, 3)->text();
        tips << h.hlist->item(row, 3)->toolTip();
      }
    }};
    f.History1->trigger();
    QCOMPARE(states, (QStringList{"done", "damaged"}));
    QCOMPARE(tips, (QStringList{"done", "damaged (it ends at byte 10 of " +
                                            QString::number(edited.size()) + ")"}));
  }

  // With the history off no write is offered to take back: Undo and Redo are greyed and say
  // why, and come back with the history.
  void withTheHistoryOffUndoAndRedoAreGreyedAndSayWhy() {
    const std::string path = Character("Off.d2s", 3);
    ShowActive();
    OpenWithoutBackup(path);
    TForm1& f = form();
    f.aptlist1->selectRow(0);
    gui_->whileShown = {[&](QDialog*) {
      app_->editem->imax->setText("77");
      app_->editem->Button1->click();
    }};
    f.Button6->click();
    QVERIFY(f.Undo1->isEnabled());
    const QString operation = "&Undo Edit the rarity, flags and durabilities of item 0 (Dagger)";
    QCOMPARE(f.Undo1->text(), operation);
    Tcfgfrm& cfg = *app_->cfgfrm;
    cfg.CheckBox3->setChecked(false);
    QVERIFY(!f.Undo1->isEnabled() && !f.Redo1->isEnabled());
    QCOMPARE(f.Undo1->text(), QString("&Undo"));
    QCOMPARE(
        f.Undo1->toolTip(),
        QString(
            "The history is off (Options > Configuration): writes keep no version to take back."));
    QCOMPARE(f.Redo1->toolTip(), f.Undo1->toolTip());
    cfg.CheckBox3->setChecked(true);
    QVERIFY(f.Undo1->isEnabled());
    QCOMPARE(f.Undo1->text(), operation);
    QCOMPARE(f.Undo1->toolTip(), QString(operation).remove('&'));  // the action's own words again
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

  void saveWindowReportsTheOutcome() {
    const std::string path = Character("Necro.d2s", 3);
    OpenWithoutBackup(path);
    Tsavefrm& s = *app_->savefrm;
    QCOMPARE(s.windowTitle(), QString("Save character"));
    QCOMPARE(s.size(), QSize(313, 75));
    QCOMPARE(s.Bevel1->geometry(), QRect(8, 8, 297, 33));
    QCOMPARE(s.Label1->pos(), QPoint(16, 16));
    QCOMPARE(s.Button1->geometry(), QRect(8, 48, 297, 25));
    QCOMPARE(s.Button2->geometry(), QRect(232, 8, 75, 25));
    QCOMPARE(s.Button2->text(), QString("patch"));
    QVERIFY(s.Button2->isHidden());
    QVERIFY(s.Button1->isDefault());

    form().aptlist1->selectRow(0);
    gui_->answers = {true};
    form().Button5->click();
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(s.Label1->text(), QString("Your character has been recompiled with success !"));
      QCOMPARE(s.Button1->text(), QString("OK"));
      QVERIFY(s.Button1->isEnabled());
      s.Button1->click();
    });
    form().Savecharacter1->trigger();
    QCOMPARE(gui_->Messages(), QStringList{});
    QCOMPARE(form().in->text(), QString("1"));
    QCOMPARE(Cell(0, 0), QString("1"));
    QCOMPARE(Cell(0, 7), QString("44"));
    QCOMPARE(test::ReadFile(path).at(42), 2);

    // A failure says the character was not saved, in the window and in a message.
    std::filesystem::remove(path);
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(s.Label1->text(), QString("Your character was not saved !"));
      QCOMPARE(s.Button1->text(), QString("OK"));
      QVERIFY(s.Button1->isEnabled());
    });
    form().Savecharacter1->trigger();
    QCOMPARE(gui_->Messages(), QStringList{Q("Your character was not saved. Cannot open \"" + path +
                                             "\": No such file or directory.")});
    QCOMPARE(form().in->text(), QString("1"));
    QCOMPARE(Cell(0, 7), QString("44"));
    QVERIFY(!std::filesystem::exists(path));

    // Another program saved the character since this window last wrote it: it is not undone.
    const Bytes theirs = test::MakeCharacter(40, 0, {});
    test::WriteFile(path, theirs);
    gui_->shown.clear();
    gui_->whileShown.push_back(
        [&](QDialog*) { QCOMPARE(s.Label1->text(), QString("Your character was not saved !")); });
    form().Savecharacter1->trigger();
    QCOMPARE(gui_->Messages(),
             QStringList{Q("Your character was not saved. \"" + path +
                           "\" has changed on disk "
                           "since this editor last read or wrote it (another program may have "
                           "saved it). Nothing was written: open the character again and make "
                           "your changes there.")});
    QCOMPARE(test::ReadFile(path), theirs);
    QCOMPARE(form().in->text(), QString("1"));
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
