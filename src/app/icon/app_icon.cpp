#include "app_icon.h"

QIcon appIcon() {
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/qx7d/icon/qx7d-%1.png").arg(size), QSize(size, size));
    return icon;
}
