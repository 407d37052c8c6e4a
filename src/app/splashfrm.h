#pragma once

#include <QDialog>
#include <QTimer>

#include "ui_splashfrm.h"

namespace satchelry {

// Shown when the main window appears, with no border; it closes itself after three seconds.
class Tsplashfrm : public QDialog, public Ui::Tsplashfrm {
  Q_OBJECT

 public:
  Tsplashfrm();

  QTimer time;  // 3000 ms; runs only while the window is shown

 public slots:
  void timeTimer();

 protected:
  void showEvent(QShowEvent* event) override;    // FormShow
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace satchelry
