// The Inventory window: the picture of the whole character, its drags and keys, and how it
// stays one picture with the table, the position page and the file.

#include "app/invfrm.h"

#include <QHelpEvent>
#include <QToolTip>

#include "app/windowtest.h"
#include "model/laterrecord.h"
#include "model/latersave.h"
#include "model/recordfields.h"
#include "support/latervectors.h"
#include "support/stashvectors.h"
#include "support/treevectors.h"

using namespace satchelry;
using test::Q;

namespace {

constexpr const char* kKeys = " Page Down or Page Up takes it to another grid.";

}  // namespace

class InventoryWindowTest : public test::WindowTest {
  Q_OBJECT

  // A character of these records, opened, with the Inventory window shown at its first size.
  std::string OpenWith(const std::string& name, const Bytes& image) {
    const std::string path = dir_->Path(name);
    test::WriteFile(path, image);
    OpenWithoutBackup(path);
    form().Viewinventory1->trigger();
    app_->invfrm->resize(446, 610);
    return path;
  }
  // What `move` writes for the same row and place, on a copy of the file.
  Bytes AsMoveWrites(const Bytes& file, int row, Container container, satchelry::Cell cell) {
    const std::string copy = dir_->Path("copy.d2s");
    test::WriteFile(copy, file);
    ItemTable other = OpenCharacter(files_, copy).value();
    if (!MoveItem(files_, other, row, container, cell)) return {};
    return test::ReadFile(copy);
  }
  void Drag(InventoryPicture& pic, QPoint from, QPoint to) {
    QTest::mousePress(&pic, Qt::LeftButton, {}, from);
    QTest::mouseMove(&pic, (from + to) / 2);
    QTest::mouseMove(&pic, to);
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, to);
  }
  QString Tip(InventoryPicture& pic, int row) {
    const QPoint at = pic.ItemCenter(row);
    QHelpEvent help(QEvent::ToolTip, at, pic.mapToGlobal(at));
    QApplication::sendEvent(&pic, &help);
    return QToolTip::text();
  }

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

  // A drag released anywhere but a cell of a grid, or after Escape, writes nothing: the item
  // is put back, and the line under the picture says so.
  void aDragReleasedOffTheGridOrAfterEscapeWritesNothing() {
    const std::string path = dir_->Path("Loose.d2s");
    test::WriteFile(
        path, test::MakeCharacter(
                  40, 1, {test::MakeRecord({.typeWord = 281 << 4, .column = 4, .container = 4})}));
    const Bytes before = test::ReadFile(path);
    OpenWithoutBackup(path);
    form().Viewinventory1->trigger();
    Tinvfrm& w = *app_->invfrm;
    w.resize(446, 610);
    InventoryPicture& pic = *w.ipic;
    const QPoint ring = pic.CellCenter(Container::kStash, {0, 4});
    const QPoint free = pic.CellCenter(Container::kStash, {2, 1});
    const QPoint nowhere(2, 2);  // the picture's margin, over no grid
    QTest::mousePress(&pic, Qt::LeftButton, {}, ring);
    QTest::mouseMove(&pic, free);
    QTest::mouseMove(&pic, nowhere);
    QCOMPARE(w.istatus->text(), QString("Release here to put it back."));
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, nowhere);
    QCOMPARE(w.istatus->text(), QString("Put back."));
    QCOMPARE(test::ReadFile(path), before);

    QTest::mousePress(&pic, Qt::LeftButton, {}, ring);
    QTest::mouseMove(&pic, free);
    QCOMPARE(w.istatus->text(), QString("Drop to move it to the Stash, column 1, row 2."));
    QTest::keyClick(&pic, Qt::Key_Escape);
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, free);
    QCOMPARE(w.istatus->text(), QString("Put back."));
    QCOMPARE(test::ReadFile(path), before);
    QVERIFY(!form().Undo1->isEnabled());
  }

  // The inventory picture: every item where the table says it lies; a drag to a free place
  // writes exactly what `move` writes (the same core call, on a copy here), a drop on a taken
  // cell writes nothing and says why, and the keyboard does the same as the mouse.
  void theInventoryPictureMovesItemsAsMoveDoes() {
    const std::string path = dir_->Path("Drag.d2s");
    const std::vector<Bytes> records = {
        test::MakeRecord({.typeWord = 191 << 4,
                          .quality = 6,
                          .column = 0,
                          .row = 0,
                          .container = 4}),  // Plate Mail
        test::MakeRecord(
            {.typeWord = 281 << 4, .quality = 7, .column = 4, .row = 0, .container = 4}),  // Ring
        test::MakeRecord({.location = 0x0C, .typeWord = 177 << 4}),  // Helm, worn
        test::MakeRecord(
            {.typeWord = 346 << 4, .column = 7, .row = 0, .container = 4}),  // past the Stash
    };
    test::WriteFile(path, test::MakeCharacter(40, 4, records));
    const Bytes before = test::ReadFile(path);
    OpenWithoutBackup(path);
    TForm1& f = form();
    QCOMPARE(f.Viewinventory1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    f.Viewinventory1->trigger();
    Tinvfrm& w = *app_->invfrm;
    w.resize(446, 610);
    QVERIFY(w.isVisible());
    InventoryPicture& pic = *w.ipic;
    QCOMPARE(pic.Items().size(), std::size_t{4});
    QCOMPARE(
        w.ibroken->text(),
        QString("Item 3 (Minor Healing Potion) lies partly outside the Stash, column 7, row 0."));
    // The picture and the table are one selection.
    QTest::mouseClick(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, {0, 4}));
    QCOMPARE(f.SelectedRow(), 1);
    f.aptlist1->selectRow(0);
    QCOMPARE(pic.SelectedRow(), 0);
    QCOMPARE(test::ReadFile(path), before);  // picking writes nothing

    // What `move` writes for the ring to the Stash's column 5, row 2.
    const std::string copy = dir_->Path("Copy.d2s");
    test::WriteFile(copy, before);
    ItemTable other = OpenCharacter(files_, copy).value();
    QVERIFY(MoveItem(files_, other, 1, Container::kStash, {2, 5}).has_value());
    const Bytes moved = test::ReadFile(copy);

    // A drop on the plate mail: red, nothing written.
    QTest::mousePress(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, {0, 4}));
    QTest::mouseMove(&pic, pic.CellCenter(Container::kStash, {1, 1}));
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, {1, 1}));
    QCOMPARE(test::ReadFile(path), before);
    QCOMPARE(w.istatus->text(),
             QString("Not moved: Item 0 (Plate Mail) already lies in the Stash where this item "
                     "would go: choose a place whose cells are free and try again."));
    // Dragged to a free cell: written at once, as `move` writes it.
    QTest::mousePress(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, {0, 4}));
    QTest::mouseMove(&pic, pic.CellCenter(Container::kStash, {1, 5}));
    QTest::mouseMove(&pic, pic.CellCenter(Container::kStash, {2, 5}));
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, {2, 5}));
    QCOMPARE(test::ReadFile(path), moved);
    QCOMPARE(w.istatus->text(), QString(kPositionSaved));
    QVERIFY((pic.Items()[1].cell == satchelry::Cell{2, 5}));
    QCOMPARE(f.Undo1->text(), QString("&Undo Move item 1 (Ring) to the Stash, column 5, row 2"));

    // The keyboard: the focus on the ring, Space, Left twice, Escape puts it back; then Space,
    // Left, Up, Enter drops it at column 4, row 1.
    test::WriteFile(copy, moved);
    other = OpenCharacter(files_, copy).value();
    QVERIFY(MoveItem(files_, other, 1, Container::kStash, {1, 4}).has_value());
    const Bytes byKeys = test::ReadFile(copy);
    pic.setFocus();
    f.aptlist1->selectRow(1);
    QCOMPARE(pic.FocusRow(), 1);
    for (const auto key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Left, Qt::Key_Escape})
      QTest::keyClick(&pic, key);
    QCOMPARE(test::ReadFile(path), moved);
    QCOMPARE(w.istatus->text(), QString("Put back."));
    for (const auto key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Up}) QTest::keyClick(&pic, key);
    QCOMPARE(w.istatus->text(),
             QString("Enter drops it here, in the Stash, column 4, row 1. Page Down or Page Up "
                     "takes it to another grid."));
    QTest::keyClick(&pic, Qt::Key_Return);
    QCOMPARE(test::ReadFile(path), byKeys);
    // A worn helm is not picked up; the arrows move the focus between items.
    f.aptlist1->selectRow(2);
    QTest::keyClick(&pic, Qt::Key_Space);
    QCOMPARE(w.istatus->text(),
             QString("Item 2 (Helm) is worn (Head): only items kept in the Inventory/Stash or "
                     "the potion belt are moved. Nothing was written."));
    QTest::keyClick(&pic, Qt::Key_Down);
    QCOMPARE(pic.FocusRow(), 3);  // the potion, straight below the head, past the Stash's edge
    QCOMPARE(f.SelectedRow(), 3);
    QTest::keyClick(&pic, Qt::Key_Left);
    QCOMPARE(pic.FocusRow(), 1);  // the ring
    QCOMPARE(test::ReadFile(path), byKeys);

    // On the screen at its device pixel ratio (the test runs at 1, 1.5 and 2): the plate mail's
    // first cell in its rarity's colour.
    const QImage shot = pic.grab().toImage();
    QCOMPARE(shot.size(), pic.size() * pic.devicePixelRatioF());
    QCOMPARE(shot.pixelColor(
                 (QPointF(pic.CellCenter(Container::kStash, {0, 0})) * pic.devicePixelRatioF())
                     .toPoint()),
             RarityColour(6));
    // Drawn right at 100, 150 and 200 %: the plate mail's cells in its rarity's colour.
    for (const qreal scale : {1.0, 1.5, 2.0}) {
      const QImage image = pic.Render(scale);
      QCOMPARE(image.size(), QSize(InventoryPicture::kWidth, InventoryPicture::kHeight) * scale);
      const QPointF inside = pic.ItemRect(0).center() * scale;
      QCOMPARE(image.pixelColor(inside.toPoint()), RarityColour(6));
    }

    // Saved as a PNG that reads back as the picture.
    const std::string png = dir_->Path("stash.png");
    gui_->paths = {Q(png)};
    w.Savepicture1->trigger();
    QImage saved;
    QVERIFY(saved.load(Q(png)));
    QCOMPARE(saved.size(), QSize(InventoryPicture::kWidth, InventoryPicture::kHeight) * 2);
    w.hide();
  }

  // An expansion character's Stash of a later save is drawn whole, 6 x 8 in 1.10 and 10 x 10 in
  // the remaster, the picture taller for it; a drag to its last row writes the move there.
  void aLaterExpansionStashIsDrawnWholeAndTakesADrag() {
    const struct {
      std::uint32_t version;
      int row;  // the item to drag, one cell
      satchelry::Cell to;
      int height;
    } cases[] = {{96, 0, {7, 5}, InventoryPicture::kHeight + 4 * InventoryPicture::kCell},
                 {97, 0, {9, 9}, InventoryPicture::kHeight + 6 * InventoryPicture::kCell}};
    for (const auto& c : cases) {
      const std::string path = dir_->Path("Later" + std::to_string(c.version) + ".d2s");
      // The amulet alone in 1.10's Stash; the gem and the jewel in the remaster's.
      test::WriteFile(path, c.version == 96 ? test::LaterGameSave(96, 1, {"T4 @1053"})
                                            : test::LaterGameSaveOf(c.version));
      OpenWithoutBackup(path);
      form().Viewinventory1->trigger();
      Tinvfrm& w = *app_->invfrm;
      w.resize(446, 800);
      InventoryPicture& pic = *w.ipic;
      QCOMPARE(pic.Height(), c.height);
      QCOMPARE(pic.Render(1).size(), QSize(InventoryPicture::kWidth, c.height));
      const satchelry::Cell from = pic.Items()[static_cast<std::size_t>(c.row)].cell;
      Drag(pic, pic.CellCenter(Container::kStash, from), pic.CellCenter(Container::kStash, c.to));
      QVERIFY2((pic.Items()[static_cast<std::size_t>(c.row)].cell == c.to),
               qPrintable(w.istatus->text()));
      const auto reread = OpenCharacter(files_, path).value();
      QCOMPARE(PlaceOf(reread.rows[static_cast<std::size_t>(c.row)]),
               (ItemPlace{ItemPlace::Kind::kGrid, Container::kStash, c.to, {}, -1}));
      QVERIFY(reread.state.writable);
      w.hide();
    }
  }

  // A drag over 20 cells of the remaster's Stash checks each place once, when the pointer
  // enters its cell, and never parses the save again; the drop lays the picture out once, and
  // its write checks the new bytes by walking them, without a parse of the character.
  void aDragChecksEachCellOnceAndParsesNothing() {
    const std::string path = dir_->Path("Drag99.d2s");
    test::WriteFile(path, test::LaterGameSaveOf(97));
    OpenWithoutBackup(path);
    form().Viewinventory1->trigger();
    Tinvfrm& w = *app_->invfrm;
    w.resize(446, 800);
    InventoryPicture& pic = *w.ipic;
    const satchelry::Cell from = pic.Items()[0].cell;  // the gem
    const std::uint64_t parses = CharacterParses();
    const int checks = pic.PlaceChecks();
    QTest::mousePress(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, from));
    int cells = 0;
    for (int c = 0; c < 10; ++c) {
      for (const int r : {6, 7}) {
        const QPoint centre = pic.CellCenter(Container::kStash, {r, c});
        for (const int dx : {-3, 0, 3}) QTest::mouseMove(&pic, centre + QPoint(dx, 2));
        ++cells;
      }
    }
    QCOMPARE(cells, 20);
    QCOMPARE(pic.PlaceChecks() - checks, 20);
    QCOMPARE(CharacterParses(), parses);
    const int layouts = pic.Layouts();
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, {7, 9}));
    QCOMPARE(pic.Layouts() - layouts, 1);
    QCOMPARE(CharacterParses() - parses, std::uint64_t{0});
    QCOMPARE(w.istatus->text(), QString("New item position has been saved"));
    QVERIFY((pic.Items()[0].cell == satchelry::Cell{7, 9}));
    w.hide();
  }

  // The expansion's second weapon set has boxes of its own, beside the first set's hands.
  void theSecondWeaponSetIsDrawnBesideTheFirst() {
    Bytes image = test::LaterGameSaveOf(92);
    const BitField slot = LaterFields{}.slot;
    QVERIFY(WriteBits(std::span(image).subspan(863), slot, 11).has_value());  // the Hand Axe
    QVERIFY(WriteBits(std::span(image).subspan(886), slot, 12).has_value());  // the Buckler
    const std::string path = dir_->Path("Switch.d2s");
    test::WriteFile(path, WithSizeAndChecksum(image).value());
    OpenWithoutBackup(path);
    form().Viewinventory1->trigger();
    Tinvfrm& w = *app_->invfrm;
    InventoryPicture& pic = *w.ipic;
    QCOMPARE(pic.ItemRect(1),
             QRectF(76, 22, 2 * InventoryPicture::kCell, 4 * InventoryPicture::kCell));
    QCOMPARE(pic.ItemRect(2),
             QRectF(296, 22, 2 * InventoryPicture::kCell, 4 * InventoryPicture::kCell));
    QCOMPARE(w.ibroken->text(), QString());
    w.hide();
  }

  // Opening the window on 255 items and drawing them, beside drawing it empty.
  void theInventoryPictureDraws255ItemsQuickly() {
    std::vector<Bytes> records;
    for (int i = 0; i < 255; ++i) {
      records.push_back(
          test::MakeRecord({.typeWord = 346 << 4,
                            .column = static_cast<std::uint8_t>(i % 10),
                            .row = static_cast<std::uint8_t>(i / 10 % 4),
                            .container = static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 4),
                            .filler = static_cast<std::uint8_t>(i)}));
    }
    const auto timed = [&] {
      QElapsedTimer clock;
      clock.start();
      form().Viewinventory1->trigger();
      app_->invfrm->ipic->repaint();
      const qint64 ns = clock.nsecsElapsed();
      app_->invfrm->hide();
      return ns / 1000;
    };
    const qint64 empty = timed();
    const std::string path = dir_->Path("Full.d2s");
    test::WriteFile(path, test::MakeCharacter(40, 255, records));
    OpenWithoutBackup(path);
    qint64 full = timed();
    for (int again = 0; again < 4; ++again) full = std::min(full, timed());
    QCOMPARE(app_->invfrm->ipic->Items().size(), std::size_t{255});
    std::cout << "inventory picture: 255 items drawn in " << full << " us, none in " << empty
              << " us" << std::endl;
    QVERIFY2(full < 50000, qPrintable(QString::number(full)));
  }

  // A two-wide item grabbed by a cell other than its top-left lands where the pointer is, less
  // the grab's offset: the same bytes as `move` to that place.
  void aDragKeepsTheCellTheItemWasGrabbedBy() {
    const std::string path =
        OpenWith("Grab.d2s",
                 test::MakeCharacter(40, 1,
                                     {test::MakeRecord({.typeWord = 191 << 4,
                                                        .column = 0,
                                                        .row = 0,
                                                        .container = 4})}));  // Plate Mail, 2 x 3
    const Bytes before = test::ReadFile(path);
    InventoryPicture& pic = *app_->invfrm->ipic;
    const satchelry::Cell grab{1, 1};
    Drag(pic, pic.CellCenter(Container::kStash, grab), pic.CellCenter(Container::kStash, {2, 4}));
    QCOMPARE(test::ReadFile(path), AsMoveWrites(before, 0, Container::kStash, {1, 3}));
    QVERIFY((pic.Items()[0].cell == satchelry::Cell{1, 3}));
  }

  // After a drag the position page, the list and the picture show the place the file holds,
  // and Accept writes no older place back.
  void thePositionPageShowsThePlaceTheFileHoldsAfterADrag() {
    const std::string path =
        OpenWith("Scroll.d2s",
                 test::MakeCharacter(
                     40, 1, {test::MakeRecord({.typeWord = 346 << 4, .column = 9, .row = 3})}));
    const Bytes before = test::ReadFile(path);
    TForm1& f = form();
    f.PageControl1->setCurrentWidget(f.editpage);
    f.ibox->setCurrentIndex(0);
    QCOMPARE(f.xpos->text() + "," + f.ypos->text(), QString("9,3"));
    f.Button4->click();  // a place set on the page, and not accepted
    InventoryPicture& pic = *app_->invfrm->ipic;
    Drag(pic, pic.CellCenter(Container::kInventory, {3, 9}),
         pic.CellCenter(Container::kInventory, {1, 3}));
    const Bytes moved = AsMoveWrites(before, 0, Container::kInventory, {1, 3});
    QCOMPARE(test::ReadFile(path), moved);
    QCOMPARE(f.xpos->text() + "," + f.ypos->text(), QString("3,1"));
    QCOMPARE(f.tval->text(), QString::number(64 * 1 + 2 * 3));
    QVERIFY(f.o1->isChecked());
    gui_->shown.clear();
    f.Button9->click();
    QCOMPARE(gui_->Messages(), QStringList{kPositionSaved});
    QCOMPARE(test::ReadFile(path), moved);
  }

  // A delete waits for the save, but a drag is written at once: the deleted item's cells are
  // still taken in the file, and the drop is refused until the character is saved.
  void aDropOnTheCellsOfAnUnsavedDeleteIsRefused() {
    const std::string path = OpenWith(
        "Deleted.d2s",
        test::MakeCharacter(
            40, 2,
            {test::MakeRecord({.typeWord = 346 << 4, .column = 0, .row = 0}),
             test::MakeRecord({.typeWord = 346 << 4, .column = 5, .row = 0, .filler = 1})}));
    const Bytes before = test::ReadFile(path);
    form().aptlist1->selectRow(0);
    gui_->answers = {true};
    form().Button5->click();
    Tinvfrm& w = *app_->invfrm;
    InventoryPicture& pic = *w.ipic;
    QCOMPARE(pic.Items().size(), std::size_t{1});
    const QString refused =
        "Save the character first: item 0 was deleted from the table but is still in the file "
        "at these cells.";
    QTest::mousePress(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kInventory, {0, 5}));
    QTest::mouseMove(&pic, pic.CellCenter(Container::kInventory, {0, 2}));
    QTest::mouseMove(&pic, pic.CellCenter(Container::kInventory, {0, 0}));
    QCOMPARE(w.istatus->text(), refused);
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kInventory, {0, 0}));
    QCOMPARE(w.istatus->text(), "Not moved: " + refused);
    QCOMPARE(test::ReadFile(path), before);
  }

  // An item added and placed but not yet saved is moved in the table: no file is written, and
  // the save writes it where it was dropped.
  void anAddedItemDraggedMovesInTheTableUntilTheSave() {
    const std::string path = OpenWith(
        "Added.d2s",
        test::MakeCharacter(
            40, 1,
            {test::MakeRecord({.typeWord = 346 << 4, .column = 0, .row = 0, .container = 4})}));
    const Bytes character = test::ReadFile(path);
    Bytes source = test::MakeRecord({.typeWord = 187 << 4});  // Scale Mail, 2 x 3
    source.push_back(0x00);
    const std::string itemFile = dir_->Path("scale-mail.d2i");
    test::WriteFile(itemFile, *ItemFileImage(source, "Scale Mail"));
    gui_->whileShown.push_back(
        [&](QDialog*) { app_->additm->Button1->click(); });  // OK at column 0, row 0
    form().DropFiles({Q(itemFile)});
    const Bytes placed = test::ReadFile(itemFile);
    Tinvfrm& w = *app_->invfrm;
    InventoryPicture& pic = *w.ipic;
    QCOMPARE(pic.Items().size(), std::size_t{2});
    Drag(pic, pic.CellCenter(Container::kInventory, {0, 0}),
         pic.CellCenter(Container::kInventory, {0, 6}));
    QCOMPARE(
        w.istatus->text(),
        QString(
            "Moved in the table: the character is not saved yet, and the save writes it there."));
    QCOMPARE(test::ReadFile(path), character);
    QCOMPARE(test::ReadFile(itemFile), placed);
    QVERIFY(!form().Undo1->isEnabled());
    QVERIFY((pic.Items()[1].cell == satchelry::Cell{0, 6}));

    gui_->whileShown.push_back([&](QDialog*) { app_->savefrm->Button1->click(); });
    form().Savecharacter1->trigger();
    const ItemTable saved = OpenCharacter(files_, path).value();
    QCOMPARE(saved.rows.size(), std::size_t{2});
    QVERIFY(RestorePosition(saved, 1)->container == Container::kInventory);
    QVERIFY((RestorePosition(saved, 1)->place == satchelry::Cell{0, 6}));
  }

  // The line under the picture says what the last action did: a drop where the item lies is
  // put back, an undo says so, and another character brings the hint back and clears the
  // selection outline.
  void theLineAndTheOutlineFollowTheLastAction() {
    const std::string path = OpenWith(
        "Line.d2s",
        test::MakeCharacter(
            40, 1, {test::MakeRecord({.typeWord = 281 << 4, .column = 4, .container = 4})}));
    const Bytes before = test::ReadFile(path);
    Tinvfrm& w = *app_->invfrm;
    InventoryPicture& pic = *w.ipic;
    const QPoint ring = pic.CellCenter(Container::kStash, {0, 4});
    pic.setFocus();
    form().aptlist1->selectRow(0);
    QTest::keyClick(&pic, Qt::Key_Space);
    QTest::keyClick(&pic, Qt::Key_Return);
    QCOMPARE(w.istatus->text(), QString("Put back."));
    Drag(pic, ring, ring + QPoint(pic.width() / 40, 0));  // away by a few pixels, on its own cell
    QCOMPARE(w.istatus->text(), QString("Put back."));
    QCOMPARE(test::ReadFile(path), before);
    QVERIFY(!form().Undo1->isEnabled());

    Drag(pic, ring, pic.CellCenter(Container::kStash, {2, 5}));
    QCOMPARE(w.istatus->text(), QString(kPositionSaved));
    QCOMPARE(pic.SelectedRow(), 0);
    form().Undo1->trigger();
    QCOMPARE(test::ReadFile(path), before);
    QCOMPARE(w.istatus->text(), QString("Undo: Move item 0 (Ring) to the Stash, column 5, row 2."));
    QCOMPARE(pic.SelectedRow(), form().SelectedRow());

    form().aptlist1->selectRow(0);
    QCOMPARE(pic.SelectedRow(), 0);
    const std::string other = dir_->Path("Other.d2s");
    test::WriteFile(
        other, test::MakeCharacter(40, 2, {test::MakeRecord({}), test::MakeRecord({.column = 3})}));
    OpenWithoutBackup(other);
    QCOMPARE(w.istatus->text(),
             QString("Drag an item to move it, or pick it with the arrow keys and Space."));
    QCOMPARE(pic.SelectedRow(), -1);
    QCOMPARE(form().SelectedRow(), -1);
  }

  // The weapon hand and its ring on the screen's left, the shield hand and its ring on the
  // right, as the game's inventory screen has them, on the real records of the game's saves;
  // a worn item pressed with the mouse says why it is not picked up.
  void wornItemsAreDrawnWhereTheGameDrawsThem() {
    const Bytes leftRing =
        test::WithBits(test::MakeRecord({.typeWord = 281 << 4}), record::kEquippedSlot, 6);
    const Bytes rightRing = test::WithBits(test::MakeRecord({.typeWord = 281 << 4, .filler = 1}),
                                           record::kEquippedSlot, 7);
    const std::string path =
        OpenWith("Barbarian.d2s",
                 test::GameSave({test::kGameRecords27[0].bytes, test::kGameRecords27[1].bytes,
                                 test::kGameRecords27[2].bytes, leftRing, rightRing}));
    const Bytes before = test::ReadFile(path);
    TForm1& f = form();
    const auto location = [&](int row) {
      return f.aptlist1->model()->index(row, 3).data().toString();
    };
    QCOMPARE(
        location(0) + "|" + location(1) + "|" + location(2) + "|" + location(3) + "|" + location(4),
        QString("Left hand|Right hand|Body|Left wrist|Right wrist"));
    Tinvfrm& w = *app_->invfrm;
    InventoryPicture& pic = *w.ipic;
    const qreal body = pic.ItemRect(2).center().x();
    QVERIFY(pic.ItemRect(0).right() < body);  // the Hand Axe, in the weapon hand
    QVERIFY(pic.ItemRect(1).left() > body);   // the Buckler
    QVERIFY(pic.ItemRect(3).right() < body);
    QVERIFY(pic.ItemRect(4).left() > body);
    QTest::mousePress(&pic, Qt::LeftButton, {}, pic.ItemCenter(0));
    QCOMPARE(w.istatus->text(),
             QString("Item 0 (Hand Axe) is worn (Left hand): only items kept in the "
                     "Inventory/Stash or the potion belt are moved. Nothing was written."));
    QTest::mouseMove(&pic, pic.CellCenter(Container::kInventory, {0, 0}));
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kInventory, {0, 0}));
    QCOMPARE(test::ReadFile(path), before);
  }

  // The picture's tooltip gives the facts the list gives: no quantity where the type has none,
  // no durability line where the record holds none.
  void theTooltipSaysWhatTheListSays() {
    OpenWith("Tips.d2s",
             test::GameSave({test::kGameRecords27[4].bytes, test::kGameRecords27[6].bytes}));
    InventoryPicture& pic = *app_->invfrm->ipic;
    QCOMPARE(
        Tip(pic, 0),
        QString("Item 0 (Scale Mail)\nUnique item (gold)\nInventory/Stash\nDMAX 180, DACT 180\n"
                "Record: 1.00-1.03, 27 bytes"));
    QCOMPARE(
        Tip(pic, 1),
        QString("Item 1 (Javelin)\nNormal\nLeft hand\nQuantity: 57\nRecord: 1.00-1.03, 27 bytes"));
    OpenWith("Tips104.d2s", test::WithBits(test::GameSave({test::kGameRecords104[0].bytes,
                                                           test::kGameRecords104[3].bytes}),
                                           {0, 16}, 2, test::kGameListOffset));
    QCOMPARE(
        Tip(pic, 0),
        QString(
            "Item 0 (Amulet)\nUnique item (gold)\nInventory/Stash\nRecord: 1.04-1.06, 31 bytes"));
    QCOMPARE(Tip(pic, 1), QString("Item 1 (Scroll of Town Portal)\nInventory/Stash\nRecord: "
                                  "1.04-1.06 compact, 15 bytes"));
  }

  // Gems are drawn as dots inside their item, clear of its rarity letter and its name, each
  // apart from the others: six on a body armour's 2 x 3 box, two on a 1 x 1 amulet.
  void gemsFitInsideTheirItem() {
    const Bytes gem = test::WithBits(
        test::WithBits(test::kGameRecords104[3].bytes, {82, 24}, 'g' | ('c' << 8) | ('v' << 16)),
        {64, 1}, 1);
    Bytes armour = test::WithBits(test::kGameRecords104[1].bytes, {90, 4},
                                  3);  // the buckler, worn on the body
    armour = test::WithBits(test::WithBits(armour, {95, 3}, 6), record::kSocketed, 1);
    const Bytes amulet = test::WithBits(test::WithBits(test::kGameRecords104[0].bytes, {95, 3}, 2),
                                        record::kSocketed, 1);
    std::vector<Bytes> records{armour};
    for (int i = 0; i < 6; ++i) records.push_back(gem);
    records.push_back(amulet);
    records.push_back(gem);
    records.push_back(gem);
    OpenWith("Gems.d2s",
             test::WithBits(test::GameSave(records), {0, 16}, 2, test::kGameListOffset));
    InventoryPicture& pic = *app_->invfrm->ipic;
    QCOMPARE(pic.Items().size(), std::size_t{10});
    QCOMPARE(pic.ItemRect(0).size(),
             QSizeF(2 * InventoryPicture::kCell, 3 * InventoryPicture::kCell));
    QCOMPARE(pic.ItemRect(7).size(), QSizeF(InventoryPicture::kCell, InventoryPicture::kCell));
    for (int row = 0; row < 10; ++row) {
      const DrawnItem& item = pic.Items()[static_cast<std::size_t>(row)];
      if (item.place != DrawnPlace::kSocket) continue;
      const QRectF parent = pic.ItemRect(item.parentRow);
      const QRectF dot = pic.ItemRect(row);
      const QRectF letter(parent.right() - 12, parent.top(), 12, 14);
      const QRectF name(parent.left(), parent.bottom() - 13, parent.width(), 13);
      QVERIFY2(parent.contains(dot), qPrintable(QString::number(row)));
      QVERIFY2(!dot.intersects(letter) && !dot.intersects(name), qPrintable(QString::number(row)));
      QVERIFY2(dot.width() >= 4, qPrintable(QString::number(row)));
      for (int other = row + 1; other < 10; ++other) {
        if (pic.Items()[static_cast<std::size_t>(other)].place == DrawnPlace::kSocket) {
          QVERIFY2(!dot.intersects(pic.ItemRect(other)),
                   qPrintable(QString("%1 %2").arg(row).arg(other)));
        }
      }
    }
  }

  // Carried with the keys, the outline stops at the grid's edges; Page Down and Page Up take it
  // to the next and the previous grid's first free place, and Enter drops it there as `move`.
  void theKeyboardCarriesWithinAGridAndFromGridToGrid() {
    const std::string path = OpenWith(
        "Keys.d2s",
        test::MakeCharacter(
            40, 2,
            {test::MakeRecord({.typeWord = 281 << 4, .column = 4, .container = 4}),
             test::MakeRecord({.typeWord = 346 << 4, .column = 0, .row = 0, .filler = 1})}));
    const Bytes before = test::ReadFile(path);
    Tinvfrm& w = *app_->invfrm;
    InventoryPicture& pic = *w.ipic;
    pic.setFocus();
    form().aptlist1->selectRow(0);
    QTest::keyClick(&pic, Qt::Key_Space);
    for (int i = 0; i < 15; ++i) QTest::keyClick(&pic, Qt::Key_Left);
    for (int i = 0; i < 9; ++i) QTest::keyClick(&pic, Qt::Key_Down);
    QCOMPARE(w.istatus->text(),
             QString("Enter drops it here, in the Stash, column 0, row 3.") + kKeys);
    QTest::keyClick(&pic, Qt::Key_PageDown);
    QCOMPARE(w.istatus->text(),
             QString("Enter drops it here, in the Horadrim cube, column 0, row 0.") + kKeys);
    QTest::keyClick(&pic, Qt::Key_PageUp);
    QTest::keyClick(&pic, Qt::Key_PageUp);
    QCOMPARE(w.istatus->text(),
             QString("Enter drops it here, in the Inventory, column 1, row 0.") + kKeys);
    QTest::keyClick(&pic, Qt::Key_Left);  // onto the potion
    QCOMPARE(w.istatus->text(),
             QString("Item 1 (Minor Healing Potion) already lies in the Inventory where this "
                     "item would go: choose a place whose cells are free and try again.") +
                 kKeys);
    QCOMPARE(test::ReadFile(path), before);
    QTest::keyClick(&pic, Qt::Key_Right);
    QTest::keyClick(&pic, Qt::Key_Return);
    QCOMPARE(test::ReadFile(path), AsMoveWrites(before, 0, Container::kInventory, {0, 1}));
  }

  // The line under the picture keeps its height, so the picture does not move while a message
  // of two lines and one of one line follow each other during a drag.
  void thePictureKeepsItsPlaceWhileDragging() {
    OpenWith("Still.d2s",
             test::MakeCharacter(
                 40, 2,
                 {test::MakeRecord({.typeWord = 191 << 4, .container = 4}),
                  test::MakeRecord({.typeWord = 281 << 4, .column = 4, .container = 4})}));
    Tinvfrm& w = *app_->invfrm;
    InventoryPicture& pic = *w.ipic;
    QApplication::processEvents();
    const QRect still = pic.geometry();
    QTest::mousePress(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, {0, 4}));
    QTest::mouseMove(&pic, pic.CellCenter(Container::kStash, {0, 1}));
    QVERIFY(w.istatus->fontMetrics().horizontalAdvance(w.istatus->text()) >
            w.istatus->width());  // two lines
    QApplication::processEvents();
    QCOMPARE(pic.geometry(), still);
    QTest::mouseMove(&pic, pic.CellCenter(Container::kStash, {2, 5}));
    QApplication::processEvents();
    QCOMPARE(pic.geometry(), still);
    QTest::mouseRelease(&pic, Qt::LeftButton, {}, pic.CellCenter(Container::kStash, {2, 5}));
    QApplication::processEvents();
    QCOMPARE(pic.geometry(), still);
  }

  // Centred on its screen the first time, and afterwards where the player left it.
  // A stash file is drawn page by page: the page's number and gold or name above the picture,
  // Page Down and Page Up (and the buttons) turn the pages, an item picked in the list brings
  // its page, and a drag on a page writes what `move` writes; the list gives each item's page.
  void aStashIsDrawnPageByPage() {
    const Bytes lem = test::Hex("10 00 a0 00 05 14 f4 30 df 01");  // column 5, row 0
    const Bytes pul = test::Hex("10 00 a0 00 05 18 f4 30 9f 00");  // column 6, row 0
    const auto page = [](const std::vector<Bytes>& records, std::uint32_t gold) {
      return test::SharedPage(records, static_cast<std::uint16_t>(records.size()), gold);
    };
    Bytes file = page({lem}, 1000);
    for (const Bytes& next : {page({}, 0), page({pul}, 2500000)})
      file.insert(file.end(), next.begin(), next.end());
    const std::string path = OpenWith("SharedStashSoftCoreV2.d2i", file);
    QTableView& view = *form().aptlist1;
    QCOMPARE(view.model()->columnCount(), 9);
    QCOMPARE(view.model()->headerData(8, Qt::Horizontal).toString(), QString("Page"));
    QCOMPARE(view.model()->index(1, 8).data().toString(), QString("3"));
    Tinvfrm& window = *app_->invfrm;
    InventoryPicture& pic = *window.ipic;
    QCOMPARE(pic.ShownPage(), std::optional<std::size_t>(0));
    QCOMPARE(window.ipage->text(), QString("Page 1 of 3: 1000 gold"));
    QVERIFY(!window.ipageprev->isEnabled());
    QVERIFY(!pic.ItemRect(0).isEmpty());
    QVERIFY(pic.ItemRect(1).isEmpty());  // on page 3
    QTest::keyClick(&pic, Qt::Key_PageDown);
    QCOMPARE(window.ipage->text(), QString("Page 2 of 3: 0 gold"));
    window.ipagenext->click();
    QCOMPARE(window.ipage->text(), QString("Page 3 of 3: 2500000 gold"));
    QVERIFY(!window.ipagenext->isEnabled());
    QVERIFY(pic.ItemRect(0).isEmpty());
    QVERIFY(!pic.ItemRect(1).isEmpty());
    const Bytes expected = AsMoveWrites(file, 1, Container::kStash, {9, 9});
    Drag(pic, pic.ItemCenter(1), pic.CellCenter(Container::kStash, {9, 9}));
    QCOMPARE(test::ReadFile(path), expected);
    form().PickRow(0);
    QCOMPARE(pic.ShownPage(), std::optional<std::size_t>(0));
    QCOMPARE(window.ipage->text(), QString("Page 1 of 3: 1000 gold"));
  }

  void theWindowIsCentredAndKeepsItsPlace() {
    Tinvfrm& w = *app_->invfrm;
    form().Viewinventory1->trigger();
    const QRect screen = w.screen()->availableGeometry();
    QVERIFY2((w.frameGeometry().center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QString("%1,%2")
                            .arg(w.frameGeometry().center().x())
                            .arg(w.frameGeometry().center().y())));
    const QPoint moved = w.pos() + QPoint(37, 23);
    w.move(moved);
    w.hide();
    form().Viewinventory1->trigger();
    QCOMPARE(w.pos(), moved);
  }

  // Undo, Redo, Save, Help and the window's own key work while the Inventory window is active.
  void theMainWindowsKeysWorkHere() {
    const std::string path = OpenWith(
        "Keys.d2s",
        test::MakeCharacter(
            40, 1, {test::MakeRecord({.typeWord = 281 << 4, .column = 4, .container = 4})}));
    const Bytes before = test::ReadFile(path);
    Tinvfrm& w = *app_->invfrm;
    InventoryPicture& pic = *w.ipic;
    Drag(pic, pic.CellCenter(Container::kStash, {0, 4}), pic.CellCenter(Container::kStash, {1, 1}));
    const Bytes moved = test::ReadFile(path);
    QVERIFY(moved != before);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(test::ReadFile(path), before);
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(test::ReadFile(path), moved);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(test::ReadFile(path), moved);
    gui_->shown.clear();
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    w.activateWindow();  // as the player's window manager gives it back once the dialog closes
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F1);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QStringList shown;
    for (const auto& s : gui_->shown) shown << s.kind + " " + s.title;
    QCOMPARE(shown, (QStringList{"modal Save character", "modal About"}));
    QSignalSpy view(form().Viewinventory1, &QAction::triggered);
    QTest::keyClick(&w, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(view.count(), 1);
    QVERIFY(w.isVisible());
  }
};

QTEST_MAIN(InventoryWindowTest)
#include "invfrm_test.moc"
