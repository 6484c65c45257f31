#pragma once

#include <QString>

// What "qx7dctl --help" prints: the usage of every command, how targets, options and
// output work, the exit statuses, the files and the environment.
QString ctlHelpText();
