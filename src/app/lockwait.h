#pragma once

#include "platform/systemfileservice.h"

class QWidget;

namespace satchelry {

// Shows a wait for another program that holds a file: a small window that says so, with a
// Cancel button that stops the wait. It goes once the wait is over.
SystemFileService::LockWaiting WaitWithCancel(QWidget* owner);

}  // namespace satchelry
