#include "standard_output.h"

#include <cstdio>

void writeStandardOutput(const QByteArray &utf8) {
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fflush(stdout);
}
