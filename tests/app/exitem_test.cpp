// The extract window.

#include "app/windowtest.h"

using namespace satchelry;
using namespace satchelry::test;

class ExtractWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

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
};

QTEST_MAIN(ExtractWindowTest)
#include "exitem_test.moc"
