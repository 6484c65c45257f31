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
// so in a transient message when it does not. The typed text, its leading and trailing
// white space removed, is asked as the connection reads it (127.1 as 127.0.0.1); a bridge
// saved already at that address, however either is written, keeps its entry.
QCoro::Task<void> run(FindHost host);

// The question of the add dialog.
TextQuestion question();

// The message for an address that gave no version.
QString noAnswerMessage(const QString &address);
// The message for an address with a part that begins with 0, which the connection reads
// as octal; empty for any other.
QString leadingZeroMessage(const QString &typed);

} // namespace AddFlow
