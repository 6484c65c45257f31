/*
 * Compiles each pattern on first use into a function-local static and returns a reference that
 * callers can keep for the life of the program, so later matches skip the compilation.
 */
#include "link/answer_patterns.h"

namespace {

// ECMAScript's "." : anything but \n, \r, U+2028 and U+2029.
#define ANY "[^\\n\\r\\x{2028}\\x{2029}]"

// The check runs in debug builds only; elsewhere an invalid pattern would simply match nothing.
const QRegularExpression &compiled(const QRegularExpression &re) {
    Q_ASSERT(re.isValid());
    return re;
}

} // namespace

namespace AnswerPatterns {

const QRegularExpression &version() {
    // The group is greedy, so only the last Z ends the answer: "SW@Vqx7d 1ZZ" yields "1Z".
    static const QRegularExpression re(QStringLiteral("^SW@Vqx7d (" ANY "*)Z\\z"));
    return compiled(re);
}

const QRegularExpression &name() {
    static const QRegularExpression re(QStringLiteral("^SW@N(" ANY "+)Z\\z"));
    return compiled(re);
}

const QRegularExpression &key() {
    static const QRegularExpression re(QStringLiteral("^SW@KQX7D-[0-9A-F]{4},([0-9a-f]{12})Z\\z"));
    return compiled(re);
}

const QRegularExpression &wifi() {
    static const QRegularExpression re(QStringLiteral("^SW@I([0-9]),(" ANY "*)Z\\z"));
    return compiled(re);
}

const QRegularExpression &savedRouter() {
    static const QRegularExpression re(QStringLiteral("^SW@W([0-9A-F]*)Z\\z"));
    return compiled(re);
}

const QRegularExpression &routersFirst() {
    static const QRegularExpression re(QStringLiteral("^SW@L([0-9]+),([0-9A-F]*)Z\\z"));
    return compiled(re);
}

const QRegularExpression &routersNext() {
    // The count is matched but not captured, which makes the name group 1 here but group 2 in
    // routersFirst().
    static const QRegularExpression re(QStringLiteral("^SW@L[0-9]+,([0-9A-F]*)Z\\z"));
    return compiled(re);
}

} // namespace AnswerPatterns
