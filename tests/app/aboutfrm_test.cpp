// The About window, the disclaimer and the splash.

#include "app/windowtest.h"

using namespace satchelry;
using namespace satchelry::test;

// Drives the application's own About, disclaimer and splash windows with simulated clicks, key
// presses and pointer moves, then checks both the widgets and the record kept in `gui_->shown`.
// That record is shared by all steps of a test, so it is cleared before a step whose entries are
// counted or indexed. Qt Test runs `initTestCase` once, and `init` and `cleanup` around each test
// function, so every test body starts after `Begin()` and is followed by `End()`.
class AboutWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { StartApplication(); }
  void init() { Begin(); }
  void cleanup() { End(); }

  void splashClosesItselfAndItsTimerStops() {
    Tsplashfrm& s = *app_->splashfrm;
    QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(s.size(), QSize(227, 227));
    QCOMPARE(s.Image1->pixmap().size(), QSize(227, 227));
    QVERIFY(!s.time.isActive());
    s.show();
    QVERIFY(s.time.isActive());
    QCOMPARE(s.time.interval(), 3000);
    QTest::keyClick(&s, Qt::Key_Escape);  // it takes no input for its three seconds
    QVERIFY(s.isVisible() && s.time.isActive());
    s.time.start(1);  // the timer itself closes the window, without three seconds of waiting
    // The 1 ms timer can fire only while events are processed, so the check has to spin the event
    // loop; a plain QVERIFY here would still see the window open.
    QTRY_VERIFY(!s.isVisible());
    QVERIFY(!s.time.isActive());
    // Showing the main window shows the splash.
    gui_->shown.clear();
    form().show();
    // The splash need not be recorded by the time `show()` returns, so the count is waited for;
    // only then is index 0 read.
    QTRY_COMPARE(gui_->shown.size(), size_t{1});
    QCOMPARE(gui_->shown[0].kind, QString("modal"));
    QCOMPARE(gui_->shown[0].title, QString("Satchelry"));
  }

  void aboutAndDisclaimerTexts() {
    Taboutfrm& a = *app_->aboutfrm;
    Tdiscfrm& d = *app_->discfrm;
    const struct {
      QWidget* window;
      QString title;
      QSize size;
    } windows[] = {{&a, "About", {361, 229}}, {&d, "ALPHA release disclamer", {345, 244}}};
    for (const auto& w : windows) {
      QCOMPARE(w.window->windowTitle(), w.title);
      QCOMPARE(w.window->size(), w.size);
      // The mask drops the hint bits, such as those for title bar buttons, which would make a
      // comparison of the whole flags with Qt::Tool fail.
      QCOMPARE(w.window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    }
    const struct {
      QLabel* label;
      QString text;
    } texts[] = {
        {a.Label1, "Satchelry, by the Satchelry developers"},
        {a.Label2, "developers@satchelry.github.io"},
        {a.Label3,
         "Thank you for using my inventory editor. If you find a bug or something "
         "else, don't forget to keep me informed. !"},
        {a.Label5,
         "If you want more informations about updates etc..., visit the official "
         "Satchelry site :"},
        {a.Label6, "https://satchelry.github.io/"},
        {a.Label7, "Bugs reports, etc... should be send to :"},
        {a.Label8, "bugs@satchelry.github.io"},
        {d.Label1, "Satchelry V0.4 ALPHA"},
        {d.Label2, "(c) 2026 The Satchelry developers. All rights reserved."},
        {d.Label3,
         "This Satchelry is ALPHA, that mean it is NOT stable and optmimized !! You "
         "MUST create a backup of your character first !"},
        {d.Label4, ""},
        {d.Label5, ""},
        {d.Label6,
         "This program is not endorsed by Blizzard or any Diablo2 developer(s). Use it "
         "at your own risk !"},
    };
    // Captions are compared character for character, spelling and spacing included, so a change of
    // wording in either window needs the same change in the table above.
    for (const auto& t : texts) QCOMPARE(t.label->text(), t.text);
    QVERIFY(a.Label1->font().bold() && d.Label1->font().bold());
    QVERIFY(a.Label3->wordWrap() && d.Label3->wordWrap() && d.Label6->wordWrap());
    QCOMPARE(a.Button2->text() + "|" + a.Button1->text() + "|" + d.Button1->text(),
             QString("OK|Disclaimer|Close"));
    QCOMPARE(a.Button2->size(), QSize(113, 25));
    QCOMPARE(d.Button1->size(), QSize(105, 25));
    QVERIFY(a.Button2->isDefault() && d.Button1->isDefault());
    QCOMPARE(d.Image1->pixmap().size(), QSize(32, 32));
  }

  // The link turns red under the pointer and blue again over its group box; it and the Help
  // menu open the same address; the e-mail address does nothing.
  void aboutLinkColoursAndAddresses() {
    Taboutfrm& a = *app_->aboutfrm;
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    // Reads the palette anew at each call, so the same lambda shows the colour before and after a
    // move.
    const auto colour = [&] { return a.Label6->palette().color(QPalette::WindowText); };
    QCOMPARE(colour(), QColor(0, 0, 255));
    QCOMPARE(a.Label8->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(a.Label6->cursor().shape(), Qt::PointingHandCursor);
    // `sendEvent` delivers the move to the given widget before it returns, so the colour can be
    // checked on the next line and the real pointer's position does not matter.
    const auto moveOver = [](QWidget* widget, QPoint at) {
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(widget, &move);
    };
    moveOver(a.Label6, {5, 5});
    QCOMPARE(colour(), QColor(255, 0, 0));
    moveOver(a.Label8, {5, 5});  // the e-mail address changes nothing
    QCOMPARE(colour(), QColor(255, 0, 0));
    moveOver(a.GroupBox1, {300, 70});
    QCOMPARE(colour(), QColor(0, 0, 255));
    gui_->shown.clear();
    QTest::mouseClick(a.Label8, Qt::LeftButton);
    QCOMPARE(gui_->shown.size(), size_t{0});
    QTest::mouseClick(a.Label6, Qt::LeftButton);
    form().VisittheofficialSatchelrywebsite1->trigger();
    // One entry comes from the click on the link and one from the menu; the loop then holds both
    // to the same address.
    QCOMPARE(gui_->shown.size(), size_t{2});
    for (const auto& shown : gui_->shown) {
      QCOMPARE(shown.kind, QString("address"));
      QCOMPARE(shown.text, QString("https://satchelry.github.io/"));
    }
    // Where no browser starts, a message gives the address to copy, from either place.
    gui_->addressOpens = false;
    gui_->shown.clear();
    QTest::mouseClick(a.Label6, Qt::LeftButton);
    form().VisittheofficialSatchelrywebsite1->trigger();
    const QString noBrowser =
        "No web browser could be started to show the Satchelry website. Its address, to copy "
        "into a browser:\nhttps://satchelry.github.io/";
    QCOMPARE(gui_->Messages(), (QStringList{noBrowser, noBrowser}));
    // Each failed attempt records the address and then its message, so the messages stand at 1 and
    // 3. Each is owned by the window the request came from: About for the link, the main window
    // for the menu.
    QCOMPARE(gui_->shown[1].owner, static_cast<QWidget*>(&a));
    QCOMPARE(gui_->shown[3].owner, static_cast<QWidget*>(&form()));
    gui_->addressOpens = true;
    // "Disclaimer" shows the Disclaimer above the About window.
    gui_->shown.clear();
    a.Button1->click();
    QCOMPARE(gui_->shown.size(), size_t{1});
    QCOMPARE(gui_->shown[0].title, QString("ALPHA release disclamer"));
    QVERIFY(a.isVisible());
    a.Button2->click();
    QVERIFY(!a.isVisible());
    gui_->shown.clear();
    form().About1->trigger();
    form().Disclamer1->trigger();
    form().Help2->trigger();  // does nothing
    // Three triggers but two entries: the count is what proves that `Help2` shows nothing.
    QCOMPARE(gui_->shown.size(), size_t{2});
    QCOMPARE(gui_->shown[0].title + "|" + gui_->shown[1].title,
             QString("About|ALPHA release disclamer"));
  }
};

// Supplies `main()`, which creates the QApplication and runs the private slots. The .moc include
// after it is needed because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(AboutWindowTest)
#include "aboutfrm_test.moc"
