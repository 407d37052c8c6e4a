/*
 * Two callbacks share one modal progress window: `waiting` opens it when needed and answers
 * whether to go on, and `over` closes it.
 */
#include "app/lockwait.h"

#include <QApplication>
#include <QProgressDialog>
#include <memory>

namespace satchelry {

SystemFileService::LockWaiting WaitWithCancel(QWidget* owner) {
  // Both lambdas own this one slot, so after `over` empties it a later wait gets a new,
  // uncancelled dialog.
  auto dialog = std::make_shared<std::unique_ptr<QProgressDialog>>();
  return {
      .waiting =
          [owner, dialog](const std::string& path) {
            if (!*dialog) {
              *dialog = std::make_unique<QProgressDialog>("Another program is writing \"" +
                                                              QString::fromStdString(path) +
                                                              "\"; waiting for it to finish.",
                                                          "Cancel", 0, 0, owner);
              (*dialog)->setWindowTitle(QApplication::applicationName());
              (*dialog)->setWindowModality(Qt::ApplicationModal);
              (*dialog)->setMinimumDuration(0);
              (*dialog)->show();
            }
            // Without this a Cancel click would not be handled before the check below.
            QApplication::processEvents();
            return !(*dialog)->wasCanceled();
          },
      .over = [dialog] { dialog->reset(); },
  };
}

}  // namespace satchelry
