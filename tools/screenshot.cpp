// Shows the main window with a small synthetic character open and saves a picture of it.
// Run under a display (scripts/screenshot.sh uses Xvfb):
//   satchelry_screenshot MAIN.png [WINDOWS_FOLDER]
// With a folder, pictures of the other windows go there too, for a look by eye.

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include "app/aboutfrm.h"
#include "app/additm.h"
#include "app/application.h"
#include "app/cfgfrm.h"
#include "app/discfrm.h"
#include "app/exitem.h"
#include "app/histfrm.h"
#include "app/invfrm.h"
#include "app/mainform.h"
#include "app/savefrm.h"
#include "app/splashfrm.h"
#include "app/transfrm.h"
#include "app/windowstyle.h"
#include "commands/commands.h"
#include "editing/position.h"
#include "editing/positionedit.h"
#include "items/itemfile.h"
#include "platform/qtguiservice.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"
#include "support/scriptedguiservice.h"

using namespace satchelry;

// Prepares the first picture, then leaves the rest to a timer callback inside the event loop.
// QApplication comes first because it takes the options Qt itself knows out of argc and argv; the
// check below counts what is left and returns 2 when no output path was given.
int main(int argc, char* argv[]) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Satchelry");
  QApplication::setFont(ClassicFont());
  if (argc < 2) return 2;

  // Locals are destroyed in reverse order, so the folder declared here goes after the application,
  // whose history folder lies inside it. Keep it above the services and the application.
  test::TempDir dir;
  // Type words as the game writes them: bits 14 and 15 are set on most items.
  const struct {
    std::uint8_t location;
    // A number shifted left by four, with the flag bits ORed in: 63 << 4 is 0x03F0, and with
    // 0x4000 it becomes 0x43F0. Numbers up to 1023 stay clear of bits 14 and 15.
    std::uint16_t type;
    std::uint8_t quality, current, max;
  } items[] = {
      {0x04, 0x4000 | 63 << 4, 2, 10, 10},  {0x1C, 0x8000 | 191 << 4, 6, 60, 60},
      {0x0C, 0x4000 | 177 << 4, 2, 22, 30}, {0x08, 0x8000 | 346 << 4, 2, 0, 0},
      {0x08, 0x8000 | 346 << 4, 2, 0, 0},   {0x00, 0xC000 | 288 << 4, 2, 0, 0},
      {0x00, 0xC000 | 289 << 4, 2, 0, 0},   {0x09, 0x4000 | 208 << 4, 3, 12, 12},
      {0x00, 0x4000 | 281 << 4, 5, 0, 0},   {0x00, 0x8000 | 343 << 4, 2, 0, 0},
  };
  std::vector<Bytes> records;
  for (const auto& i : items) {
    records.push_back(test::MakeRecord({.location = i.location,
                                        .typeWord = i.type,
                                        .quality = i.quality,
                                        .currentDurability = i.current,
                                        .maxDurability = i.max}));
  }
  const std::string path = dir.Path("Sorceress.d2s");
  // The count has to agree with the records that follow it. It is passed as one byte, so such a
  // list can hold at most 255 records; here there are ten.
  test::WriteFile(path,
                  test::MakeCharacter(335, static_cast<std::uint8_t>(records.size()), records));

  SystemFileService files;
  ScriptedGuiService gui;
  Application app(files, gui, {.folder = dir.Path("history")});
  app.cfgfrm->CheckBox1->setChecked(false);
  // The path is queued before the action that asks for a file, as no one is there to pick one.
  // Each later open in this program follows the same pair of steps: push one path, then trigger.
  gui.paths.push_back(QString::fromStdString(path));
  app.Form1->show();
  app.Form1->Opencharacter1->trigger();
  app.Form1->aptlist1->selectRow(1);

  const QString output = QString::fromLocal8Bit(argv[1]);
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  // The delay gives the event loop time to lay out and paint the main window before it is grabbed.
  // Capturing by reference works because main stays inside exec() below, with its locals alive,
  // until this callback has run.
  QTimer::singleShot(500, [&] {
    app.Form1->grab().save(output);
    if (!folder.isEmpty()) {
      app.exitem->iname->setText("Dagger");
      app.exitem->sdir->setText("/home/player/items/Dagger.d2i");
      app.exitem->show();
      app.cfgfrm->show();
      // This callback blocks the event loop, so layout and paint events would wait until it ends.
      // Handling them here lets the windows settle before the grab; the same call stands before
      // most of the later pictures for that reason.
      QApplication::processEvents();
      app.exitem->grab().save(folder + "/exitem.png");
      app.cfgfrm->grab().save(folder + "/cfgfrm.png");
      // The character open at this point is the synthetic Sorceress.d2s in the temporary folder,
      // so that is the file being saved.
      app.savefrm->show();  // saves the character, then shows the outcome
      QApplication::processEvents();
      app.savefrm->grab().save(folder + "/savefrm.png");

      app.Form1->PageControl1->setCurrentWidget(app.Form1->infopage);
      app.Form1->grab().save(folder + "/infopage.png");
      // Back to the list page, since the two pictures of the long list below are taken of whatever
      // page is current.
      app.Form1->PageControl1->setCurrentWidget(app.Form1->mainpage);

      // A long list, fitted to the view and with the classic widths.
      std::vector<Bytes> many;
      for (std::uint8_t i = 0; i < 34; ++i) {
        // The ten items repeat: i = 10 takes items[0] again and i = 33 takes items[3]. The filler
        // differs for each i, so repeated items do not give identical records.
        const auto& item = items[i % std::size(items)];
        many.push_back(test::MakeRecord({.location = item.location,
                                         .typeWord = item.type,
                                         .quality = item.quality,
                                         .currentDurability = item.current,
                                         .maxDurability = item.max,
                                         .filler = i}));
      }
      const std::string manyPath = dir.Path("Barbarian.d2s");
      // The literal 34 has to follow the bound of the loop above.
      test::WriteFile(manyPath, test::MakeCharacter(335, 34, many));
      gui.paths.push_back(QString::fromStdString(manyPath));
      app.Form1->Opencharacter1->trigger();
      app.Form1->aptlist1->scrollToBottom();
      QApplication::processEvents();
      app.Form1->grab().save(folder + "/list34-fitted.png");
      // Switches from the fitted widths to the classic ones with the same character still open, so
      // the two pictures differ in the column widths. The box is checked again below, before the
      // position page is drawn.
      app.cfgfrm->CheckBox2->setChecked(false);
      QApplication::processEvents();
      app.Form1->grab().save(folder + "/list34-classic.png");

      // The position page with a two-by-three item at the Stash's right edge, and others
      // around it; then the add window for a ring.
      app.cfgfrm->CheckBox2->setChecked(true);
      const struct {
        std::uint16_t type;
        // Row comes before column here, while MakeRecord takes column first. Container 4 is the
        // Stash and 0 the Inventory. The Plate Mail at row 1, column 4 covers rows 1 to 3 and
        // columns 4 and 5, the last column; the Long Sword covers columns 2 and 3, so the two do
        // not overlap.
        std::uint8_t row, column, container;
      } placed[] = {
          {0x8000 | 191 << 4, 1, 4, 4},  // Plate Mail, 3 x 2
          {0x4000 | 318 << 4, 0, 0, 4},  // Amethyst
          {0x4000 | 343 << 4, 0, 1, 4},  // Diamond
          {0x4000 | 31 << 4, 0, 2, 4},   // Long Sword, 3 x 2
          {0x8000 | 346 << 4, 3, 0, 4},  // Minor Healing Potion
          {0x4000 | 197 << 4, 0, 0, 0},  // Buckler in the Inventory
          {0x4000 | 47 << 4, 0, 3, 0},   // Javelin
      };
      std::vector<Bytes> stash;
      for (const auto& item : placed) {
        stash.push_back(test::MakeRecord({.typeWord = item.type,
                                          .quality = 6,
                                          .currentDurability = 41,
                                          .maxDurability = 60,
                                          .column = item.column,
                                          .row = item.row,
                                          .container = item.container}));
      }
      const std::string stashPath = dir.Path("Paladin.d2s");
      test::WriteFile(stashPath,
                      test::MakeCharacter(335, static_cast<std::uint8_t>(stash.size()), stash));
      gui.paths.push_back(QString::fromStdString(stashPath));
      app.Form1->Opencharacter1->trigger();
      app.Form1->PageControl1->setCurrentWidget(app.Form1->editpage);
      // Index 0 is the first record, the Plate Mail, which is the item the position page is to
      // show.
      app.Form1->ibox->setCurrentIndex(0);
      QApplication::processEvents();
      app.Form1->grab().save(folder + "/position-stash.png");

      // The whole character drawn: a sorceress with worn items, potions in the belt, and the
      // Paladin's stash items in her Stash.
      {
        // Ten records from the first character plus the seven placed ones make 17. The placed ones
        // take indexes 10 to 16, so the replacements below, all under 10, leave them alone.
        std::vector<Bytes> whole = records;
        for (const auto& item : placed) {
          whole.push_back(test::MakeRecord({.typeWord = item.type,
                                            .quality = 6,
                                            .currentDurability = 41,
                                            .maxDurability = 60,
                                            .column = static_cast<std::uint8_t>(item.column),
                                            .row = item.row,
                                            .container = item.container}));
        }
        // The first records were built without a column or row, so those not worn would share one
        // default place. Indexes 3 to 6, 8 and 9 are therefore rebuilt with places of their own,
        // while 0, 1, 2 and 7 keep their worn locations. Container 0xFF goes with the two belt
        // potions.
        whole[3] =
            test::MakeRecord({.typeWord = 0x8000 | 346 << 4, .column = 0, .container = 0xFF});
        whole[4] =
            test::MakeRecord({.typeWord = 0x8000 | 351 << 4, .column = 1, .container = 0xFF});
        // Columns 8 and 9 in row 3 keep these two apart from each other and from the Buckler and
        // Javelin, which start at columns 0 and 3 of row 0.
        whole[5] = test::MakeRecord({.typeWord = 0xC000 | 288 << 4, .column = 8, .row = 3});
        whole[6] = test::MakeRecord({.typeWord = 0xC000 | 289 << 4, .column = 9, .row = 3});
        whole[8] = test::MakeRecord(
            {.typeWord = 0x4000 | 281 << 4, .quality = 5, .column = 2, .row = 0, .container = 3});
        whole[9] = test::MakeRecord({.typeWord = 0x8000 | 343 << 4, .column = 6, .row = 1});
        const std::string wholePath = dir.Path("Whole.d2s");
        test::WriteFile(wholePath,
                        test::MakeCharacter(335, static_cast<std::uint8_t>(whole.size()), whole));
        gui.paths.push_back(QString::fromStdString(wholePath));
        app.Form1->Opencharacter1->trigger();
        app.Form1->PageControl1->setCurrentWidget(app.Form1->mainpage);
        app.Form1->aptlist1->selectRow(1);
        app.Form1->Viewinventory1->trigger();
        app.invfrm->resize(446, 610);
        QApplication::processEvents();
        app.invfrm->grab().save(folder + "/inventory.png");
        app.invfrm->resize(669, 915);  // half as large again: the picture scales
        QApplication::processEvents();
        app.invfrm->grab().save(folder + "/inventory-large.png");
        app.invfrm->hide();

        // Gems: six on a 2 x 3 body armour, two on a 1 x 1 amulet.
        {
          // Each pair gives a bit position and a width. The three letters fill 24 bits from bit
          // 82, eight bits each with the first letter lowest, which makes the value 0x766367. The
          // inner call runs first, and the outer one then sets bit 64 on its result.
          const Bytes gem = test::WithBits(test::WithBits(test::kGameRecords104[3].bytes, {82, 24},
                                                          'g' | ('c' << 8) | ('v' << 16)),
                                           {64, 1}, 1);
          Bytes armour = test::WithBits(test::kGameRecords104[1].bytes, {90, 4}, 3);
          // The 6 written at bit 95 matches the six gems that follow the armour in the list, and
          // the 2 in the amulet its two. Three bits hold at most 7. Change a number here together
          // with the list below.
          armour = test::WithBits(test::WithBits(armour, {95, 3}, 6), record::kSocketed, 1);
          const Bytes amulet = test::WithBits(
              test::WithBits(test::kGameRecords104[0].bytes, {95, 3}, 2), record::kSocketed, 1);
          // Order matters: each socketed item comes directly before its own gems, so the list
          // reads armour, six gems, amulet, two gems.
          std::vector<Bytes> gems{armour, gem, gem, gem, gem, gem, gem, amulet, gem, gem};
          const std::string gemsPath = dir.Path("Gems.d2s");
          // The list holds ten records, but the 16-bit value at its start is set to 2, for the
          // armour and the amulet; the eight gems sit inside those two. The last argument makes
          // the bit position count from the start of the list.
          test::WriteFile(gemsPath,
                          test::WithBits(test::GameSave(gems), {0, 16}, 2, test::kGameListOffset));
          gui.paths.push_back(QString::fromStdString(gemsPath));
          app.Form1->Opencharacter1->trigger();
          app.Form1->Viewinventory1->trigger();
          app.invfrm->resize(446, 610);
          QApplication::processEvents();
          app.invfrm->grab().save(folder + "/inventory-gems.png");
          app.invfrm->hide();
        }

        // Two writes, one taken back: the history window lists them.
        (void)commands::Move(app.tracked, app.table, 9, Container::kInventory, {2, 4});
        (void)commands::Move(app.tracked, app.table, 5, Container::kInventory, {0, 7});
        (void)app.history.Undo(app.table.state.path);
        app.histfrm->show();
        QApplication::processEvents();
        app.histfrm->grab().save(folder + "/histfrm.png");
        app.histfrm->hide();
      }

      // A potion a tool left at Stash column 7, past the grid's edge.
      const std::string offPath = dir.Path("Off.d2s");
      test::WriteFile(
          offPath,
          test::MakeCharacter(
              335, 1, {test::MakeRecord({.typeWord = 346 << 4, .column = 7, .container = 4})}));
      // The position page above showed column 5 as the Stash's last, so this potion lies two
      // columns beyond it.
      gui.paths.push_back(QString::fromStdString(offPath));
      app.Form1->Opencharacter1->trigger();
      app.Form1->PageControl1->setCurrentWidget(app.Form1->editpage);
      app.Form1->ibox->setCurrentIndex(0);
      QApplication::processEvents();
      app.Form1->grab().save(folder + "/position-offgrid.png");

      app.Form1->PageControl1->setCurrentWidget(app.Form1->mainpage);
      app.Form1->aptlist1->selectRow(0);
      // Queued before the click, because the callback receives the edit window only while the
      // click is showing it. Pushed afterwards, it would come too late for this picture.
      gui.whileShown.push_back(
          [&](QDialog* window) { window->grab().save(folder + "/editem.png"); });
      app.Form1->Button6Click();
      // The widest name of the item table in the edit window.
      const std::string shaftPath = dir.Path("Shaft.d2s");
      // A fresh save with a single item, so that row 0 below can only be this one. Its type word
      // is 0x4000 | 92 << 4, or 0x45C0.
      test::WriteFile(shaftPath,
                      test::MakeCharacter(335, 1,
                                          {test::MakeRecord({.typeWord = 0x4000 | 92 << 4,
                                                             .currentDurability = 30,
                                                             .maxDurability = 30})}));
      gui.paths.push_back(QString::fromStdString(shaftPath));
      app.Form1->Opencharacter1->trigger();
      app.Form1->aptlist1->selectRow(0);
      gui.whileShown.push_back(
          [&](QDialog* window) { window->grab().save(folder + "/editem-longname.png"); });
      app.Form1->Button6Click();

      Bytes ring = test::MakeRecord({.typeWord = 0x4000 | 281 << 4});
      // ItemFileImage is given the record with one zero byte after it, as in the writing tests'
      // ring file. Its result is dereferenced at once, so the record has to be one it can convert.
      ring.push_back(0x00);
      const std::string ringPath = dir.Path("Ring.d2i");
      test::WriteFile(ringPath, *ItemFileImage(ring, "Ring"));
      gui.paths.push_back(QString::fromStdString(ringPath));
      // The add window's controls are worked from inside the callback, when the window is already
      // up, and the grab comes last so that the picture includes their effect.
      gui.whileShown.push_back([&](QDialog* window) {
        app.additm->o2->setChecked(true);
        app.additm->Button4Click();
        app.additm->Button3Click();
        QApplication::processEvents();
        window->grab().save(folder + "/additm.png");
      });
      app.Form1->Button2Click();

      // The information windows and the transfer window.
      app.transfrm->iorig->setText("/home/player/saves/Sorceress.d2s");
      app.transfrm->idest->setText("/home/player/saves/Paladin.d2s");
      // The first pair spells out its type because the bare braces after it cannot be deduced; all
      // four take that type. The pointers are borrowed, and the application keeps owning the
      // windows.
      for (const auto& [window, name] :
           {std::pair<QWidget*, QString>{app.transfrm.get(), "transfrm"},
            {app.splashfrm.get(), "splashfrm"},
            {app.aboutfrm.get(), "aboutfrm"},
            {app.discfrm.get(), "discfrm"}}) {
        window->show();
        QApplication::processEvents();
        window->grab().save(folder + "/" + name + ".png");
        window->hide();
      }

      // The question the extract window asks before replacing an item file.
      QMessageBox question(QMessageBox::Warning, "WARNING",
                           "\"/home/player/items/Dagger.d2i\" already exists. Do you want to "
                           "replace it ?",
                           QMessageBox::Yes | QMessageBox::No, app.exitem.get());
      WidenForTitle(question);
      // Uses show() and not exec(), which would wait here for an answer. The box lives on the
      // stack and is destroyed at the end of this block, before its parent window, so the parent
      // does not delete it a second time.
      question.show();
      QApplication::processEvents();
      question.grab().save(folder + "/replace.png");
    }
    // Stands outside the folder branch, so a run with only the main picture ends as well. It makes
    // exec() below return 0.
    QApplication::quit();
  });
  return QApplication::exec();
}
