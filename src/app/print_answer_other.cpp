#include "print_answer.h"

#include <cstdio>

void printAnswer(const QByteArray &utf8) {
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fflush(stdout);
}

void printNote(const QByteArray &utf8) {
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
}
