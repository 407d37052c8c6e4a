#include "app/splashfrm.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "app/pictures.h"
#include "app/windowstyle.h"

namespace satchelry {

Tsplashfrm::Tsplashfrm() {
  setupUi(this);
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  Image1->setPixmap(SplashPicture());
  setFixedSize(Image1->pixmap().size());
  time.setInterval(3000);
  connect(&time, &QTimer::timeout, this, &Tsplashfrm::timeTimer);
}

void Tsplashfrm::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QDialog::showEvent(event);
  time.start();
}

void Tsplashfrm::closeEvent(QCloseEvent* event) {
  time.stop();
  QDialog::closeEvent(event);
}

// However the window goes, the timer goes with it, so it never fires twice.
void Tsplashfrm::done(int result) {
  time.stop();
  QDialog::done(result);
}

// The splash takes the input for its three seconds: Escape does not end it early.
void Tsplashfrm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Tsplashfrm::timeTimer() { close(); }

}  // namespace satchelry
