// The save window.

#include "app/windowtest.h"

using namespace satchelry;
using namespace satchelry::test;

// Drives the save window over real files in a temporary folder: a save that works, one whose file
// has been removed, and one whose file was replaced from outside. For each stage a callback queued
// in whileShown makes its checks while the window is up, once Savecharacter1 has been triggered;
// the messages, the main window's cells and the file are compared afterwards. The stages share one
// open character and depend on their order, since the later ones expect the rows that the first
// save left.
class SaveWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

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
    // Starts the record of shown windows afresh, so what is compared after the save comes from
    // that save.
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
    // The 40 header bytes and the two of "JM" put the count at offset 42; it was 3 before the row
    // was deleted.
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
    // A failed save must not create the file anew.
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
    // The other file holds no items, so a 1 here shows that the window kept its own list instead
    // of taking that one in.
    QCOMPARE(form().in->text(), QString("1"));
  }
};

QTEST_MAIN(SaveWindowTest)
#include "savefrm_test.moc"
