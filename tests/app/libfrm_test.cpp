// The item library window: a folder of item files as a tree of its folders, searched, the
// chosen item drawn in its cells, and added to the open character.

#include "app/libfrm.h"

#include <QTreeWidget>
#include <filesystem>

#include "app/windowtest.h"
#include "support/latervectors.h"
#include "support/treevectors.h"

using namespace satchelry;
using namespace satchelry::test;

class LibraryWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

  void aPackIsATreeOfItsFoldersAndAddTakesTheChosenFile() {
    const std::string root = dir_->Path("pack");
    std::filesystem::create_directories(root + "/Runes");
    WriteFile(root + "/Runes/um.d2i", Hex(TreeVector("rune").forms.at(96)));
    WriteFile(root + "/Runes/gul.d2i", {});
    WriteFile(root + "/walter.d2i", Hex(TreeVector("chain mail").forms.at(99)));
    const std::string path = dir_->Path("Remaster.d2s");
    WriteFile(path, LaterGameSaveWith(99, 0, {}));
    OpenWithoutBackup(path);
    QVERIFY(form().Addfromlibrary1->isEnabled());

    Tlibfrm& library = *app_->libfrm;
    gui_->paths = {Q(root)};
    library.Button1->click();
    QCOMPARE(gui_->shown.back().kind, QString("folder"));
    QCOMPARE(library.lfolder->text(), Q(root));
    // The folder first, then the file of the top folder; the file that does not read is told.
    QCOMPARE(library.ltree->topLevelItemCount(), 2);
    QTreeWidgetItem* runes = library.ltree->topLevelItem(0);
    QCOMPARE(runes->text(0), QString("Runes"));
    QCOMPARE(runes->childCount(), 1);
    QCOMPARE(runes->child(0)->text(0), QString("Um Rune"));
    QCOMPARE(runes->child(0)->text(3), QString("1.10-1.14d, 1.09, 1.07-1.08"));
    QTreeWidgetItem* mail = library.ltree->topLevelItem(1);
    QCOMPARE(QStringList({mail->text(0), mail->text(1), mail->text(2), mail->text(3)}),
             QStringList({"Chain Mail", "Chain Mail", "2x3", "remaster 1.4+"}));
    QCOMPARE(library.lcount->text(), QString("2 of 2 item files; 1 not read (hover for why)"));
    QCOMPARE(library.lcount->toolTip(),
             "\"" + Q(root) + "/Runes/gul.d2i\" is empty: it holds no item record.");

    library.isearch->setText("unique");
    QCOMPARE(library.ltree->topLevelItemCount(), 1);
    QCOMPARE(library.lcount->text(), QString("1 of 2 item files; 1 not read (hover for why)"));
    library.ltree->setCurrentItem(library.ltree->topLevelItem(0));
    QVERIFY(library.Button2->isEnabled());
    QCOMPARE(library.lpreview->pixmap().size(), QSize(2 * 20 + 1, 3 * 20 + 1));
    QCOMPARE(library.ldetail->text(),
             QString("Chain Mail\nUnique item (gold)\n2x3 cells\nAn item of remaster 1.4+"));

    // Add: the file goes into the open character as the add dialog's would.
    gui_->whileShown.push_back([](QDialog*) {});
    library.Button2->click();
    QCOMPARE(app_->table.rows.size(), std::size_t{3});  // the mail and its two skulls
    QCOMPARE(app_->table.rows[0].file, Q(root + "/walter.d2i").toStdString());
  }
};

QTEST_MAIN(LibraryWindowTest)
#include "libfrm_test.moc"
