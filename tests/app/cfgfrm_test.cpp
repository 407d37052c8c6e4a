// The Configuration window.

#include "app/windowtest.h"
#include "editing/grid.h"
#include "support/latervectors.h"
#include "support/modtables.h"

using namespace satchelry;
using namespace satchelry::test;

// Drives the application's one Configuration window through its controls and checks both what the
// window shows and what the rest of the program then uses: the history settings, the PlugY grid
// and the item tables in use. Controls act on those settings at once, so some checks run without
// showing the window. For a modal showing, a test queues a callback in `gui_->whileShown` and then
// triggers the menu action; folder answers are queued in `gui_->paths` before the button is
// clicked.
class ConfigurationWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the first test, and `init` and `cleanup` around each test; it
  // finds them by these names.
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

  void configurationDialogWaysOut() {
    Tcfgfrm& cfg = *app_->cfgfrm;
    QCOMPARE(cfg.windowTitle(), QString("Configuration"));
    QCOMPARE(cfg.size(), QSize(295, 257));
    QCOMPARE(cfg.CheckBox1->text(), QString("Always ask to create a backup when a char. is open"));
    QCOMPARE(cfg.CheckBox2->text(), QString("Use list optimisation (better item lisibility)"));
    QCOMPARE(cfg.CheckBox3->text(), QString("Keep every version a write replaces (Edit > Undo)"));
    QCOMPARE(cfg.Label1->text(), QString("Versions kept of each file :"));
    QCOMPARE(cfg.CheckBox1->pos(), QPoint(8, 8));
    QCOMPARE(cfg.CheckBox2->pos(), QPoint(8, 32));
    QCOMPARE(cfg.CheckBox3->pos(), QPoint(8, 56));
    QCOMPARE(cfg.SpinEdit1->value(), 100);
    QCOMPARE(cfg.Label2->text(), QString("Tables of a mod (its data/global/excel folder) :"));
    QCOMPARE(cfg.Edit1->text(), QString());
    QCOMPARE(cfg.Edit1->placeholderText(), QString("None: the game's own tables"));
    QCOMPARE(cfg.Button3->text(), QString("Choose..."));
    QCOMPARE(cfg.Button4->text(), QString("Game's own"));
    QCOMPARE(cfg.Button1->geometry(), QRect(8, 224, 75, 25));
    QCOMPARE(cfg.Button2->geometry(), QRect(88, 224, 75, 25));
    QVERIFY(cfg.Button1->isDefault());
    QVERIFY(cfg.CheckBox1->isChecked() && cfg.CheckBox2->isChecked() && cfg.CheckBox3->isChecked());

    // The order matters, because each way starts from what the previous one left. OK leaves the
    // boxes clear and 7 versions; Cancel then has to bring back ticked boxes and 100, so it
    // restores the starting values, not those the window opened with. The close box keeps the
    // changes, as OK does.
    const struct {
      const char* way;
      std::function<void(Tcfgfrm&)> leave;
      // State expected of the first three boxes and of the history once the window has closed;
      // true also means 100 versions kept, false means 7.
      bool ticked;
    } ways[] = {
        {"OK", [](Tcfgfrm& d) { d.Button1->click(); }, false},
        {"Cancel", [](Tcfgfrm& d) { d.Button2->click(); }, true},
        {"close box", [](Tcfgfrm& d) { d.close(); }, false},
    };
    for (const auto& way : ways) {
      // Queued before the trigger, since the callback runs during it. A failed check returns from
      // the lambda alone, so `leave` is then not reached.
      gui_->whileShown.push_back([&](QDialog*) {
        cfg.CheckBox1->setChecked(false);
        cfg.CheckBox2->setChecked(false);
        // Checked before the box is touched: it is clear when the Cancel pass begins, and ticked
        // in the other two.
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

  // PlugY's grid follows the box at once, and Cancel takes it back to the big stash's.
  void plugyGridIsAChoice() {
    Tcfgfrm& cfg = *app_->cfgfrm;
    QCOMPARE(cfg.CheckBox4->text(),
             QString("PlugY's stash pages have 6 x 8 cells (big stash off)"));
    QVERIFY(!cfg.CheckBox4->isChecked());
    QCOMPARE(PlugyGrid(), kPlugyBigStash);
    cfg.CheckBox4->setChecked(true);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(PlugyGrid(), (StashSize{6, 8}));
    gui_->whileShown.push_back([&](QDialog*) { cfg.Button2->click(); });
    form().Configuration1->trigger();
    QVERIFY(!cfg.CheckBox4->isChecked());
    QCOMPARE(PlugyGrid(), kPlugyBigStash);
  }

  // A mod's tables are taken from the folder chosen, or refused with the reason and the tables
  // in use kept; the game's own come back with the button, and with Cancel.
  void modTablesAreChosenAndRefused() {
    CarriedTablesAfter carried;
    Tcfgfrm& cfg = *app_->cfgfrm;
    const std::string good = dir_->Path("excel"), broken = dir_->Path("broken");
    WriteModTables(good, ModTableFiles());
    auto tables = ModTableFiles();
    // Without this one table the folder must be refused as a whole.
    tables.erase(kMiscTableFile);
    WriteModTables(broken, tables);
    // One answer for each of the next three clicks on `Button3`, in order; `nullopt` stands for a
    // cancelled dialog.
    gui_->paths = {Q(good), Q(broken), std::nullopt};
    cfg.Button3->click();
    QCOMPARE(cfg.Edit1->text(), Q(good));
    // Null means the game's own tables. A failure here leaves the test before the next line
    // dereferences the pointer.
    QVERIFY(TablesInUse() != nullptr);
    QCOMPARE(QString::fromStdString(TablesInUse()->folder), Q(good));
    cfg.Button3->click();
    // The reason is taken from reading the absent file itself, so the expected text follows the
    // file layer's wording.
    QCOMPARE(gui_->Messages().back(), Q("The tables in \"" + broken + "\" cannot be read: " +
                                        files_.ReadAll(broken + "/misc.txt").error().message));
    QCOMPARE(cfg.Edit1->text(), Q(good));
    QCOMPARE(QString::fromStdString(TablesInUse()->folder), Q(good));
    cfg.Button3->click();  // the folder dialog cancelled
    QCOMPARE(cfg.Edit1->text(), Q(good));
    cfg.Button4->click();
    QCOMPARE(cfg.Edit1->text(), QString());
    QVERIFY(TablesInUse() == nullptr);

    // With a save of 1.07 or later open, the player learns it must be read again.
    const std::string save = dir_->Path("Warlock.d2s");
    WriteFile(save, Save105(3, 0, {}));
    // Opened while the game's own tables are in use, so the choice below differs from what the
    // save was read with.
    OpenWithoutBackup(save);
    gui_->paths = {Q(good)};
    cfg.Button3->click();
    QCOMPARE(gui_->Messages().back(),
             Q("Files opened from now on are read with the tables in \"" + good + "\". Open \"" +
               save + "\" again to read it with them; until then it cannot be changed."));
    // The folder was chosen before this showing, yet Cancel still drops it.
    gui_->whileShown.push_back([&](QDialog*) { cfg.Button2->click(); });
    form().Configuration1->trigger();
    QCOMPARE(cfg.Edit1->text(), QString());
    QVERIFY(TablesInUse() == nullptr);
  }
};

// Supplies `main`, which runs the private slots. The moc output is included below because the
// `Q_OBJECT` class is defined in this source file, not in a header.
QTEST_MAIN(ConfigurationWindowTest)
#include "cfgfrm_test.moc"
