// The edit window.

#include "app/windowtest.h"
#include "editing/properties.h"
#include "model/latersave.h"
#include "model/opencharacter.h"
#include "model/recordfields.h"
#include "support/latervectors.h"

using namespace satchelry;
using namespace satchelry::test;

class EditWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

  void editItemWindowLayout() {
    Teditem& e = *app_->editem;
    QCOMPARE(e.windowTitle(), QString("Edit item"));
    QCOMPARE(e.size(), QSize(464, 286));
    const struct {
      QWidget* widget;
      QRect geometry;
    } controls[] = {
        // The option group has a second row for the ethereal flag and the sockets of 1.07 and
        // later; what lies under it sits 24 pixels lower.
        {e.irare, {64, 28, 145, 21}},      {e.GroupBox2, {8, 56, 201, 65}},
        {e.ieth, {8, 40, 97, 17}},         {e.isock, {158, 38, 35, 21}},
        {e.GroupBox1, {8, 128, 201, 113}}, {e.imax, {40, 21, 49, 21}},
        {e.iactu, {144, 21, 49, 21}},      {e.Label4, {8, 56, 177, 41}},
        {e.Button1, {8, 256, 75, 25}},     {e.Button2, {88, 256, 75, 25}},
        {e.GroupBox3, {216, 8, 241, 273}}, {e.idesign, {88, 48, 145, 21}},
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

  // A save of 1.10 to 1.14d: a crafted item shows its Style, and a Save that keeps it writes
  // nothing; a current durability of 9 bits shows whole and is written in its 9 bits, with the
  // checksum; a change of a unique's rarity is refused, saying why, and writes nothing.
  void aLaterSavesItemsAreEditedInTheirOwnBits() {
    const std::string path = dir_->Path("Later.d2s");
    Bytes image = test::LaterGameSaveOf(96);
    // The rare ring (item 1) made a crafted one: the same data, quality 8.
    QVERIFY(WriteBits(std::span(image).subspan(837), {150, 4}, 8).has_value());
    image = WithSizeAndChecksum(image).value();
    test::WriteFile(path, image);
    OpenWithoutBackup(path);
    QCOMPARE(Cell(1, 2), QString("Crafted item (orange)"));
    Teditem& e = *app_->editem;
    form().aptlist1->selectRow(1);
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(e.irare->currentText(), QString("Crafted item (orange)"));
      e.Button1->click();
    });
    form().Button6->click();
    QCOMPARE(test::ReadFile(path), image);
    form().aptlist1->selectRow(9);  // the Chain Mail: 255 and 252
    gui_->shown.clear();
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(e.iactu->text(), QString("252"));
      e.iactu->setText("300");
      e.Button1->click();
    });
    form().Button6->click();
    QCOMPARE(Cell(9, 5), QString("300"));
    const Bytes after = test::ReadFile(path);
    QCOMPARE(ParseCharacter(path, after)->state.writable, true);
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(e.iactu->text(), QString("300"));  // not cut to a byte
      e.irare->setCurrentIndex(6);                // "Rare item (yellow)"
      e.Button1->click();
    });
    form().Button6->click();
    QCOMPARE(gui_->Messages().back(),
             QString("\"Chain Mail\" cannot change its rarity from \"Unique item (gold)\" to "
                     "\"Rare item (yellow)\": a magic, set, rare, unique or crafted item carries "
                     "its affixes or its set or unique id, which this editor does not choose; "
                     "nothing was written."));
    QCOMPARE(test::ReadFile(path), after);
  }

  // A save of 1.09: the Buckler's sockets as a count, its ethereal flag; a socket and an
  // indestructible Buckler written in one Save, as the command line writes them. A record of
  // 1.00 to 1.06 has neither control.
  void aLaterSavesItemsTakeSocketsAndTheEtherealFlag() {
    const std::string path = dir_->Path("Buckler.d2s");
    const std::string cli = dir_->Path("BucklerCli.d2s");
    const Bytes before = test::LaterGameSaveOf(92);
    test::WriteFile(path, before);
    test::WriteFile(cli, before);
    OpenWithoutBackup(path);
    Teditem& e = *app_->editem;
    form().aptlist1->selectRow(2);
    gui_->whileShown.push_back([&](QDialog*) {
      QVERIFY(e.ieth->isEnabled() && !e.ieth->isChecked());
      QVERIFY(e.isock->isEnabled() && !e.ios->isEnabled());
      QCOMPARE(e.isock->value(), 0);
      QCOMPARE(e.isock->maximum(), 1);  // a Buckler takes one socket
      e.isock->setValue(1);
      QVERIFY(e.ios->isChecked());  // the box follows the count
      e.ieth->setChecked(true);
      e.imax->setText("0");
      e.iactu->setText("0");
      e.Button1->click();
    });
    form().Button6->click();
    QCOMPARE(gui_->Messages().back(), QString("The item has been updated"));
    QCOMPARE(Cell(2, 4), QString("Indest."));
    ItemTable table = OpenCharacter(files_, cli).value();
    QVERIFY(EditItem(files_, table, 2,
                     {.socketed = {}, .maxDurability = "0", .ethereal = true, .sockets = "1"})
                .has_value());
    QCOMPARE(test::ReadFile(path), test::ReadFile(cli));
    // Raised from 0, the maximum brings the current durability back at its value.
    gui_->whileShown.push_back([&](QDialog*) {
      QCOMPARE(e.isock->value(), 1);
      QVERIFY(e.ieth->isChecked());
      e.imax->setText("12");
      e.Button1->click();
    });
    form().Button6->click();
    QCOMPARE(Cell(2, 4), QString("12"));
    QCOMPARE(Cell(2, 5), QString("12"));
    // A record of 1.00 to 1.06 holds neither.
    OpenWithoutBackup(Character("Old.d2s", 1));
    form().aptlist1->selectRow(0);
    gui_->whileShown.push_back([&](QDialog*) {
      QVERIFY(!e.ieth->isEnabled() && !e.isock->isEnabled() && e.ios->isEnabled());
      e.Button2->click();
    });
    form().Button6->click();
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
};

QTEST_MAIN(EditWindowTest)
#include "editem_test.moc"
