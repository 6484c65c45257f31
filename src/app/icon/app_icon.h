#pragma once

#include <QIcon>

// The application's icon at every size it was rendered to (16 to 256 px).
QIcon appIcon();
