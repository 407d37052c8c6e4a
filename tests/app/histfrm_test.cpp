// Undo, Redo and the History window.

#include "app/windowtest.h"

using namespace satchelry;
using namespace satchelry::test;

class HistoryWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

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
};

QTEST_MAIN(HistoryWindowTest)
#include "histfrm_test.moc"
