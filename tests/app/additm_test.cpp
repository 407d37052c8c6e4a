// The add window.

#include "app/windowtest.h"

using namespace satchelry;
using namespace satchelry::test;

class AddWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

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
      // OK places the file the window was given, whatever its label shows.
      QCOMPARE(w.ItemFile(), ring);
      w.idir->setText("not an item file");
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

  // The place list's entries carry their placements: what is chosen is the entry's data, so a
  // caption that reads otherwise still chooses its slot; a text that is no entry names its own.
  void thePlaceChosenIsTheEntrysData() {
    Tadditm& w = *app_->additm;
    QCOMPARE(ChosenPlacement(*w.pbox), Placement::Grid());
    const int head = w.pbox->findText("Head");
    QVERIFY(head > 0);
    w.pbox->setItemText(head, "Helm");
    w.pbox->setCurrentIndex(head);
    QCOMPARE(ChosenPlacement(*w.pbox), Placement::Body(WornSlot::kHead));
    w.pbox->setEditText("Glove");
    QCOMPARE(ChosenPlacement(*w.pbox), Placement::Body(WornSlot::kGlove));
    w.pbox->setEditText("Tail");
    QCOMPARE(ChosenPlacement(*w.pbox), Placement::Body(std::nullopt));
    w.pbox->setItemText(head, "Head");
    w.pbox->setEditText(kKeptLocation);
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
};

QTEST_MAIN(AddWindowTest)
#include "additm_test.moc"
