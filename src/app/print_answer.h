#pragma once

#include <QByteArray>

// Gives the answer to --help or --version (UTF-8 text) where the person who asked sees
// it. On Windows, qx7d is a GUI program, which gets no console of its own and cannot
// print to the one it was started from: there the text goes to standard output only
// when that is redirected (a file, a pipe, a console handle handed over), and is shown
// in a message box otherwise.
void printAnswer(const QByteArray &utf8);
// The same for what is wrong with the command line: to standard error, or in a message
// box with a warning on Windows when that goes nowhere.
void printProblem(const QByteArray &utf8);

// A note on standard error (UTF-8 text), where it goes somewhere: a console, a file or a
// pipe. Never a message box: an installer runs the program with nowhere to print.
void printNote(const QByteArray &utf8);
