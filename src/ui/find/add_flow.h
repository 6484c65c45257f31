#pragma once

#include "find/find_host.h"
#include "shell/dialogs.h"

#include <QCoroTask>
#include <QString>

// Registering one bridge by the address the person types, started from the home screen.
namespace AddFlow {

// How long the message that nothing answered is shown.
inline constexpr int messageMs = 4000;

// Asks for an address; registers the bridge there when it tells its version, and says
// so in a transient message when it does not. The typed text is used as the address
// with only its leading and trailing white space removed.
QCoro::Task<void> run(FindHost host);

// The question of the add dialog.
TextQuestion question();

// The message for an address that gave no version.
QString noAnswerMessage(const QString &address);

} // namespace AddFlow
