#include "link/setup_settings.h"

#include <QtGlobal>

QString SetupSettings::accessPointAddress() {
    const QString address = qEnvironmentVariable("QX7D_SETUP_ADDRESS").trimmed();
    return address.isEmpty() ? QString::fromLatin1(builtInAccessPoint) : address;
}
