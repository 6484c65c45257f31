#include "base/open_file_limit.h"

// Windows counts no open-file limit of this kind for sockets: nothing to raise, and the
// request window takes its largest size.
void OpenFileLimit::raise() {}

long long OpenFileLimit::current() {
    return 1LL << 30;
}
