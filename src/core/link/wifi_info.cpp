#include "link/wifi_info.h"

#include "link/answer_patterns.h"

std::optional<WifiInfo> WifiInfo::parse(const std::optional<QString> &answer) {
    if (!answer)
        return std::nullopt;
    const auto m = AnswerPatterns::wifi().match(*answer);
    if (!m.hasMatch())
        return std::nullopt;
    return WifiInfo{m.captured(1).toInt(), m.captured(2)};
}
