#pragma once

#include <QByteArray>

// Writes UTF-8 text to standard output. qx7d is a Windows GUI program, which gets no
// console of its own: when its output is not redirected, the text goes to the console
// of the program that started it (cmd, PowerShell), if there is one.
void writeStandardOutput(const QByteArray &utf8);
