#pragma once

#include <QByteArray>
#include <cstdio>

// The terminal qx7dctl runs in. On a Windows console, for as long as the object lives,
// text goes out and comes in as UTF-8 (Korean included) and the error stream
// understands terminal control sequences when the console can do that; the console's
// own settings come back at the end. Elsewhere there is nothing to set up.
class CtlConsole {
public:
    CtlConsole();
    ~CtlConsole();
    CtlConsole(const CtlConsole &) = delete;
    CtlConsole &operator=(const CtlConsole &) = delete;

    // The error stream is a terminal that takes control sequences ("\r", "\033[K"),
    // so a progress bar can be redrawn in place.
    static bool terminalControls();
};

// Writes UTF-8 text to stdout or stderr. To a file or a pipe: the bytes as they are. To
// a Windows console: as text, which the console shows whatever its code page; the C
// library would hand it over byte by byte, and a console decodes no UTF-8 sequence
// split that way.
void ctlWrite(FILE *stream, const QByteArray &utf8);

// At most `limit` bytes of standard input, up to its end. From a Windows console, one
// line as typed, in UTF-8. Never reads more than `limit` bytes from a pipe or file.
QByteArray ctlReadInput(qsizetype limit);

// Standard input is a terminal: a person is there to answer a question.
bool ctlInputIsTerminal();

// One line of standard input as typed, at most `limit` bytes, without its line break;
// in UTF-8 from a Windows console.
QByteArray ctlReadLine(qsizetype limit);

// A secret from standard input. At a terminal: `prompt` on the error stream, then one
// line read without showing what is typed (in UTF-8 from a Windows console), with its
// line break. From a pipe or a file: as ctlReadInput, without a prompt.
QByteArray ctlReadSecret(const QString &prompt, qsizetype limit);
