#include "base/foreground_handover.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

void handForegroundOn() {
    AllowSetForegroundWindow(ASFW_ANY);
}
