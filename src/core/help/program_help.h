#pragma once

#include <QString>

// The parts of --help that qx7d and qx7dctl share: the files both programs keep, in the
// folder this process would use, and the environment variables that replace built-in
// settings, with the values in force (the relay's may come from settings.json, which is
// named then) and their defaults. Made from the same locations
// and settings the code reads, so that the help cannot name a file, a value or a default
// the programs do not use.
struct ProgramHelp {
    // "files, in FOLDER ...:" and one line per file.
    static QString files();
    // "environment:" and each variable (APPDATA and the QX7D_ settings) with what it sets,
    // the value in force and the built-in one where that differs.
    static QString environment();
};
