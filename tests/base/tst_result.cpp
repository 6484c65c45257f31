#include "base/result.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTest>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Failure::Kind)

namespace {

// Counts its copies, so that a test sees whether a value went through a result by
// moves alone.
struct Counted {
    int copies = 0;
    Counted() = default;
    Counted(const Counted &other) : copies(other.copies + 1) {}
    Counted(Counted &&other) noexcept : copies(other.copies) {}
    Counted &operator=(const Counted &other) {
        copies = other.copies + 1;
        return *this;
    }
    Counted &operator=(Counted &&other) noexcept {
        copies = other.copies;
        return *this;
    }
};

// Each one gives its result only after the event loop has run, as a file or a socket
// does.
QCoro::Task<Result<int>> failing(Failure failure) {
    co_await QCoro::sleepFor(1ms);
    co_return failure;
}

QCoro::Task<Result<int>> passedOn(Failure failure) {
    Result<int> inner = co_await failing(std::move(failure));
    if (!inner)
        co_return std::move(inner).failure();
    co_return *inner + 1;
}

QCoro::Task<Result<void>> steps(Failure failure, bool fail) {
    co_await QCoro::sleepFor(1ms);
    if (fail)
        co_return failure;
    co_return Result<void>::done();
}

QCoro::Task<Result<std::unique_ptr<int>>> owned(int value) {
    co_await QCoro::sleepFor(1ms);
    co_return std::make_unique<int>(value);
}

QCoro::Task<Result<Counted>> counted() {
    co_await QCoro::sleepFor(1ms);
    co_return Counted();
}

} // namespace

class TestResult : public QObject {
    Q_OBJECT
private slots:
    void failureKeepsReasonAndKindThroughAwaits_data();
    void failureKeepsReasonAndKindThroughAwaits();
    void voidResultTellsDoneFromFailed();
    void moveOnlyValueArrives();
    void valueIsMovedNotCopied();
};

void TestResult::failureKeepsReasonAndKindThroughAwaits_data() {
    QTest::addColumn<QString>("why");
    QTest::addColumn<Failure::Kind>("kind");
    QTest::newRow("failed, Korean")
        << QStringLiteral("저장하지 못했습니다: 디스크가 가득 참") << Failure::Kind::Failed;
    QTest::newRow("busy") << QStringLiteral("held by qx7dctl (pid 4120)") << Failure::Kind::Busy;
    QTest::newRow("unavailable") << QStringLiteral("the folder is read-only")
                                 << Failure::Kind::Unavailable;
    QTest::newRow("empty reason") << QString() << Failure::Kind::Busy;
}

void TestResult::failureKeepsReasonAndKindThroughAwaits() {
    QFETCH(QString, why);
    QFETCH(Failure::Kind, kind);
    const Result<int> result = QCoro::waitFor(passedOn(Failure{why, kind}));
    QVERIFY(!result.ok());
    QCOMPARE(result.why(), why);
    QCOMPARE(result.kind(), kind);

    const Result<void> step = QCoro::waitFor(steps(Failure{why, kind}, true));
    QVERIFY(!step);
    QCOMPARE(step.why(), why);
    QCOMPARE(step.kind(), kind);
    QCOMPARE(step.whyOrEmpty(), why);
}

void TestResult::voidResultTellsDoneFromFailed() {
    // A failure whose reason is empty is still a failure; a done step has no reason.
    const Result<void> done = QCoro::waitFor(steps(Failure{}, false));
    QVERIFY(done.ok());
    QVERIFY(done.whyOrEmpty().isEmpty());
    const Result<void> failed = QCoro::waitFor(steps(Failure{}, true));
    QVERIFY(!failed.ok());
}

void TestResult::moveOnlyValueArrives() {
    Result<std::unique_ptr<int>> result = QCoro::waitFor(owned(42));
    QVERIFY(result.ok());
    std::unique_ptr<int> value = std::move(result).value();
    QVERIFY(value);
    QCOMPARE(*value, 42);
}

void TestResult::valueIsMovedNotCopied() {
    Result<Counted> result = QCoro::waitFor(counted());
    QVERIFY(result.ok());
    QCOMPARE(result->copies, 0);
    const Counted taken = std::move(result).value();
    QCOMPARE(taken.copies, 0);
}

QTEST_GUILESS_MAIN(TestResult)
#include "tst_result.moc"
