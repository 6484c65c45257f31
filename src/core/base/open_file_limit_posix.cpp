#include "base/open_file_limit.h"

#include <sys/resource.h>

void OpenFileLimit::raise() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Refused (a hard limit the kernel caps lower): the soft limit stays as it was.
    setrlimit(RLIMIT_NOFILE, &limit);
}

long long OpenFileLimit::current() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur == RLIM_INFINITY)
        return 1LL << 30;
    return static_cast<long long>(limit.rlim_cur);
}
