#include "app_identity.h"

#include "print_answer.h"

void AppIdentity::applyToProcess() {}

int AppIdentity::registerShortcut(const QString &) {
    printNote("qx7d: --register-shortcut makes a Windows shortcut; there is none to make here\n");
    return ShortcutFailed;
}
