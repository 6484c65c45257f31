#pragma once

#include <QString>

struct CtlCommand;

// What "qx7dctl --help" (and "qx7dctl help") prints: the usage of every command with
// what it does, how targets, options and output work, the exit statuses, the files and
// the environment.
QString ctlHelpText();
// What "qx7dctl help COMMAND" (and "qx7dctl COMMAND --help") prints: the command's
// usage line and what it does.
QString ctlCommandHelp(const CtlCommand &command);
