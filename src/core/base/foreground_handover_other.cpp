#include "base/foreground_handover.h"

void handForegroundOn() {}
