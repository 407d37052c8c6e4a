#include "app/aboutfrm.h"

#include <QMouseEvent>

#include "app/application.h"
#include "app/discfrm.h"
#include "model/programinfo.h"

namespace satchelry {

const QColor Taboutfrm::kLinkBlue{0, 0, 255};
const QColor Taboutfrm::kLinkRed{255, 0, 0};

Taboutfrm::Taboutfrm(Application& app) : app_(app) {
  setupUi(this);
  FixToolWindow(361, 229);
  Label1->setText(kAuthorCredit);
  Label2->setText(kAuthorEmail);
  Label6->setText(kWebSiteAddress);
  Label8->setText(kSupportEmail);
  for (QLabel* link : {Label6, Label8}) link->setCursor(Qt::PointingHandCursor);
  QPalette mail = Label8->palette();
  mail.setColor(QPalette::WindowText, kLinkBlue);
  Label8->setPalette(mail);
  SetLinkColour(kLinkBlue);
  Button2->setDefault(true);
  // The pointer's moves over the link and over the group box around it set the link's colour.
  for (QWidget* watched : {static_cast<QWidget*>(Label6), static_cast<QWidget*>(GroupBox1)}) {
    watched->setMouseTracking(true);
    watched->installEventFilter(this);
  }
  connect(Button1, &QPushButton::clicked, this, &Taboutfrm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &Taboutfrm::Button2Click);
}

bool Taboutfrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && watched == Label6) {
    Label6MouseMove();
    return true;  // handled here: it must not reach the group box around the link
  }
  // A label passes the moves over it on to the group box; only those over the box itself count.
  if (event->type() == QEvent::MouseMove && watched == GroupBox1 &&
      GroupBox1->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
    GroupBox1MouseMove();
  }
  if (watched == Label6 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Label6Click();
  }
  return ToolDialog::eventFilter(watched, event);
}

void Taboutfrm::SetLinkColour(const QColor& colour) {
  QPalette palette = Label6->palette();
  palette.setColor(QPalette::WindowText, colour);
  Label6->setPalette(palette);
}

void Taboutfrm::Label6MouseMove() { SetLinkColour(kLinkRed); }
void Taboutfrm::GroupBox1MouseMove() { SetLinkColour(kLinkBlue); }
void Taboutfrm::Label6Click() { OpenWebSite(app_.gui, this); }

void OpenWebSite(GuiService& gui, QWidget* owner) {
  if (gui.OpenAddress(kWebSiteAddress)) return;
  gui.Message(owner,
              QString("No web browser could be started to show the Satchelry website. Its address, "
                      "to copy into a browser:\n") +
                  kWebSiteAddress);
}
void Taboutfrm::Button1Click() { app_.gui.ShowModal(app_.discfrm.get()); }
void Taboutfrm::Button2Click() { accept(); }

}  // namespace satchelry
