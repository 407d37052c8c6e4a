// The transfer window.

#include "app/windowtest.h"

using namespace satchelry;
using namespace satchelry::test;

// Checks the transfer window's layout, then copies one character's items over another's that is
// open in the main window, and last repeats the transfer after the source file is gone. File
// choices come from the scripted paths, and the clicks run in a callback while the window is
// shown. The failing part relies on the paths that the first transfer left in the window, so the
// two parts cannot change places.
class TransferWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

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
    // Two answers for the two choosers, in the order the buttons are clicked. The destination is
    // spelled with an extra "./", so the open character has to be recognised by more than the text
    // of its path.
    gui_->paths = {Q(from), Q(dir_->Path(".") + "/To.d2s")};
    gui_->whileShown.push_back([&](QDialog*) {
      t.Button1->click();
      t.Button2->click();
      t.Button3->click();
      QVERIFY(t.isVisible());  // the window stays open after a transfer
      QCOMPARE(t.lseek->text() + t.lseek2->text(), QString("00"));
    });
    form().Transfertinventory1->trigger();
    // Entry 0 is the transfer window itself; the choosers it opens follow at 1 and 2.
    QCOMPARE(gui_->shown[1].title, QString("Select original character inventory"));
    QCOMPARE(gui_->shown[1].request.filter, QString("Diablo2 caracter (*.d2s)|*.d2s"));
    QCOMPARE(gui_->shown[2].title, QString("Select inventory destinator"));
    QCOMPARE(gui_->Messages(),
             QStringList{"Your character inventory has been copied with success !"});
    // The same header length: the source whole, then the longer destination's own tail.
    Bytes expected = test::ReadFile(from);
    // The source has one record and the destination three, so the source is 2 * 27 = 54 bytes
    // shorter, and the destination's last bytes stay.
    expected.insert(expected.end(), before.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                    before.end());
    QCOMPARE(test::ReadFile(to), expected);
    QCOMPARE(form().aptlist1->model()->rowCount(), 1);
    QCOMPARE(form().in->text(), QString("1"));
    // The main window must now hold the bytes on disk, not those it opened, which are out of date
    // after the transfer.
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
};

QTEST_MAIN(TransferWindowTest)
#include "transfrm_test.moc"
