#pragma once

#include <QString>

// The answer to --help laid out for a message box, which draws proportional text and
// wraps it itself: the line breaks inside a paragraph and the padding of the columns are
// taken out, so that each paragraph and each row of a table ("  NAME   what it is")
// wraps as one ("NAME: what it is"). Blank lines stay.
QString answerReflowed(const QString &text);
