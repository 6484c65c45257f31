#include "schedule/schedule_run_watch.h"

#include "base/clock.h"
#include "base/file_watch.h"
#include "base/process_lease.h"
#include "oplog/log_writer.h"
#include "schedule/schedule_run.h"

#include <QPointer>

ScheduleRunWatch::ScheduleRunWatch(std::shared_ptr<LogWriter> log, QObject *parent)
    : QObject(parent), _log(std::move(log)), _tail(LogFiles(_log->log())) {
    const QString path = _log->log().path();
    _watch = std::make_unique<FileWatch>([path] { return QStringList{path}; },
                                         FileWatch::Folders::WhileMissing);
    connect(_watch.get(), &FileWatch::changed, this, &ScheduleRunWatch::_readTail);
    _timer.setInterval(lookEvery);
    connect(&_timer, &QTimer::timeout, this, [this] { look(); });
    // A moment later: the program's window comes first.
    QTimer::singleShot(scanAfter, this, [this] { scan(); });
}

ScheduleRunWatch::~ScheduleRunWatch() = default;

void ScheduleRunWatch::_take(const QList<ScheduleRecord> &records) {
    for (const ScheduleRecord &record : records) {
        if (record.ended())
            _open.remove(record.occurrenceId());
        else
            _open.insert(record.occurrenceId(), record);
    }
    if (_open.isEmpty())
        _timer.stop();
    else if (!_timer.isActive())
        _timer.start();
}

void ScheduleRunWatch::_readTail() {
    QList<ScheduleRecord> records;
    for (const QByteArray &line : _tail.take()) {
        if (std::optional<ScheduleRecord> record = ScheduleRecord::parse(line))
            records.append(*record);
    }
    _take(records);
}

QCoro::Task<void> ScheduleRunWatch::scan() {
    const QPointer<ScheduleRunWatch> self(this);
    const ScheduleRun::Records read = co_await ScheduleRun::read(_log->log(), bound);
    if (!self || !read.read)
        co_return;
    _open.clear();
    _take(read.all);
    if (!read.gone.isEmpty())
        co_await _record();
}

QCoro::Task<void> ScheduleRunWatch::look() {
    // What was appended since is taken first: an outcome there ends its run.
    _readTail();
    bool gone = false;
    for (const ScheduleRecord &run : std::as_const(_open)) {
        if (ScheduleRun::gone({run}, Clock::wallNow()).size() == 1)
            gone = true;
    }
    if (gone)
        co_await _record();
}

QCoro::Task<void> ScheduleRunWatch::_record() {
    if (_recording)
        co_return;
    const QPointer<ScheduleRunWatch> self(this);
    _recording = true;
    const QList<ScheduleRecord> gone = co_await ScheduleRun::recordGone(_log, bound);
    if (!self)
        co_return;
    _recording = false;
    QList<ScheduleRecord> ended;
    for (const ScheduleRecord &run : gone)
        ended.append(ScheduleRun::endedUnknown(run, Clock::wallNow()));
    _take(ended);
    if (!ended.isEmpty())
        emit recorded(ended);
}
