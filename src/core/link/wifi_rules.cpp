#include "link/wifi_rules.h"

namespace WifiRules {

bool nameFits(const QString &name) {
    return name.toUtf8().size() <= maxNameBytes;
}

bool passwordFits(const QString &password) {
    const qsizetype bytes = password.toUtf8().size();
    return bytes == 0 || (bytes >= minPasswordBytes && bytes <= maxPasswordBytes);
}

} // namespace WifiRules
