#pragma once

#include <QByteArray>

// What "qx7d --help" prints: the options, the files and the environment.
QByteArray appHelpText();
