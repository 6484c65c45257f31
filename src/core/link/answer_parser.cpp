/*
 * Turns answer texts into values by matching them against AnswerPatterns and taking a captured
 * group, decoded from hex where it holds a network name. A missing answer and one that does not
 * match give the same empty optional.
 */
#include "link/answer_parser.h"

#include "link/answer_patterns.h"
#include "link/hex_text.h"

namespace {

// A group that matched nothing still gives a present, empty string, so an empty version differs
// from no answer.
std::optional<QString> captured(const QRegularExpression &re, const std::optional<QString> &answer,
                                int group = 1) {
    if (!answer)
        return std::nullopt;
    const auto m = re.match(*answer);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(group);
}

} // namespace

std::optional<QString> AnswerParser::version(const std::optional<QString> &answer) {
    return captured(AnswerPatterns::version(), answer);
}

std::optional<QString> AnswerParser::name(const std::optional<QString> &answer) {
    return captured(AnswerPatterns::name(), answer);
}

std::optional<QString> AnswerParser::key(const std::optional<QString> &answer) {
    return captured(AnswerPatterns::key(), answer);
}

std::optional<QString> AnswerParser::savedRouter(const std::optional<QString> &answer) {
    const auto hex = captured(AnswerPatterns::savedRouter(), answer);
    if (!hex)
        return std::nullopt;
    // The pattern admits only hex digits, so decoding cannot meet a bad pair and needs no ok flag.
    return fromHex(*hex);
}

std::optional<AnswerParser::ListHead> AnswerParser::listHead(const std::optional<QString> &answer) {
    if (!answer)
        return std::nullopt;
    const auto m = AnswerPatterns::routersFirst().match(*answer);
    if (!m.hasMatch())
        return std::nullopt;
    bool countOk = false;
    const qint64 count = m.captured(1).toLongLong(&countOk, 10);
    // The pattern puts no bound on the digits: "300" exceeds the cap of 255, and a number too long
    // for 64 bits fails the conversion.
    if (!countOk || count > maxListCount)
        return std::nullopt;
    return ListHead{count, fromHex(m.captured(2))};
}

std::optional<QString> AnswerParser::listEntry(const std::optional<QString> &answer) {
    const auto hex = captured(AnswerPatterns::routersNext(), answer);
    if (!hex || hex->isEmpty())
        return std::nullopt;
    return fromHex(*hex);
}
