/*
 * Installs a wait hook that processes Qt events except user input, and empties it on destruction.
 */
#include "ServerCallWait.h"

#include <QCoreApplication>

#include "ServerWait.h"

namespace cadastro {

ServerCallWait::ServerCallWait() {
  SetServerWaitHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

ServerCallWait::~ServerCallWait() { SetServerWaitHook({}); }

}  // namespace cadastro
