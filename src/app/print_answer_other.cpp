#include "print_answer.h"

#include <cstdio>

namespace {

void print(FILE *stream, const QByteArray &utf8) {
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
    std::fflush(stream);
}

} // namespace

void printAnswer(const QByteArray &utf8) {
    print(stdout, utf8);
}

void printProblem(const QByteArray &utf8) {
    print(stderr, utf8);
}

void printNote(const QByteArray &utf8) {
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
}
