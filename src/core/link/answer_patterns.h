#pragma once

#include <QRegularExpression>

// The answer forms the system accepts. They are ECMAScript patterns matched
// against the whole answer; PCRE differs in two places that matter here, so the
// patterns below spell them out: "$" must not match before a final line break
// (\z instead), and "." must not match any ECMAScript line terminator.
namespace AnswerPatterns {

const QRegularExpression &version();      // group 1: firmware version, may be empty
const QRegularExpression &name();         // group 1: bridge name, not empty
const QRegularExpression &key();          // group 1: 12 lower-case hex digits
const QRegularExpression &wifi();         // group 1: one digit, group 2: text
const QRegularExpression &savedRouter();  // group 1: hex network name, may be empty
const QRegularExpression &routersFirst(); // group 1: count, group 2: hex name
const QRegularExpression &routersNext();  // group 1: hex name

} // namespace AnswerPatterns
