#include "base/session_start.h"

#include <QCoreApplication>

SessionStart::SessionStart(QString program)
    : _program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program)) {}
