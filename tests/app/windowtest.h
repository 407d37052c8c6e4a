#pragma once

// What every window's Qt Test shares: the program's windows made over the real file service and
// a scripted dialog service, a temporary folder, the history's folder, and the steps a player
// takes (open a character without the backup question, show the main window active).

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "app/aboutfrm.h"
#include "app/additm.h"
#include "app/application.h"
#include "app/cfgfrm.h"
#include "app/discfrm.h"
#include "app/editem.h"
#include "app/exitem.h"
#include "app/histfrm.h"
#include "app/invfrm.h"
#include "app/listlayout.h"
#include "app/lockwait.h"
#include "app/mainform.h"
#include "app/savefrm.h"
#include "app/splashfrm.h"
#include "app/transfrm.h"
#include "app/windowstyle.h"
#include "editing/position.h"
#include "editing/positionedit.h"
#include "items/itemfile.h"
#include "model/nametables.h"
#include "model/opencharacter.h"
#include "model/recordfields.h"
#include "platform/qtguiservice.h"
#include "platform/systemfileservice.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"
#include "support/scriptedguiservice.h"

namespace satchelry::test {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// Captions of a menu's entries, separators as "-".
inline QStringList Entries(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions)
    out << (a->isSeparator()
                ? QString("-")
                : a->objectName() + "=" + a->text() + (a->isEnabled() ? "" : " (disabled)"));
  return out;
}

class WindowTest : public QObject {
 protected:
  SystemFileService files_;
  std::unique_ptr<ScriptedGuiService> gui_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<TempDir> state_;  // the history's folder, as the program has one

  // The application as the program sets it up, once for the test program.
  static void StartApplication() {
    QApplication::setApplicationName("Satchelry");
    QApplication::setFont(ClassicFont());  // as the program sets it
  }
  // Every window made afresh for each test, over new folders.
  void Begin() {
    dir_ = std::make_unique<TempDir>();
    state_ = std::make_unique<TempDir>();
    gui_ = std::make_unique<ScriptedGuiService>();
    app_ = std::make_unique<Application>(files_, *gui_,
                                         HistorySettings{.folder = state_->Path("history")});
  }
  // Every window of the program, the main window first.
  std::vector<QWidget*> Windows() {
    return {app_->Form1.get(),  app_->exitem.get(),  app_->aboutfrm.get(), app_->savefrm.get(),
            app_->editem.get(), app_->additm.get(),  app_->transfrm.get(), app_->discfrm.get(),
            app_->cfgfrm.get(), app_->histfrm.get(), app_->invfrm.get()};
  }
  void End() {
    app_.reset();
    gui_.reset();
    dir_.reset();
    state_.reset();
  }

  TForm1& form() { return *app_->Form1; }
  std::string Character(const std::string& name, std::uint8_t count) {
    std::vector<Bytes> records;
    for (int i = 0; i < count; ++i) {
      records.push_back(MakeRecord({.location = static_cast<std::uint8_t>(i == 1 ? 0x1C : 0),
                                    .typeWord = static_cast<std::uint16_t>((39 + i) << 4),
                                    .quality = static_cast<std::uint8_t>(i % 8),
                                    .currentDurability = static_cast<std::uint8_t>(10 + i),
                                    .maxDurability = static_cast<std::uint8_t>(i == 2 ? 0 : 40),
                                    .filler = static_cast<std::uint8_t>(i)}));
    }
    const std::string path = dir_->Path(name);
    WriteFile(path, MakeCharacter(40, count, records));
    return path;
  }
  // Opens a character through the File menu, with the backup prompt switched off.
  void OpenWithoutBackup(const std::string& path) {
    app_->cfgfrm->CheckBox1->setChecked(false);
    gui_->paths.push_back(Q(path));
    form().Opencharacter1->trigger();
  }
  // Shows the main window, lets its splash come and go, and gives it the keyboard.
  void ShowActive() {
    gui_->shown.clear();
    form().show();
    QTRY_VERIFY(!gui_->shown.empty() && gui_->shown.back().kind == "modal" &&
                gui_->shown.back().title == "Satchelry");
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
  }
  QString Cell(int row, int column) {
    return form().aptlist1->model()->index(row, column).data().toString();
  }
};

}  // namespace satchelry::test
