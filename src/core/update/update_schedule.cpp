#include "update/update_schedule.h"

#include "settings/app_settings.h"
#include "update/update_check.h"

#include <QPointer>

UpdateSchedule::UpdateSchedule(AppSettings *settings, QObject *parent)
    : QObject(parent), _settings(settings) {
    _hourly.setInterval(std::chrono::hours(1));
    connect(&_hourly, &QTimer::timeout, this, [this] { consider(); });
}

void UpdateSchedule::start() {
    _hourly.start();
    consider();
}

QCoro::Task<void> UpdateSchedule::consider() {
    if (_running) {
        _again = true;
        co_return;
    }
    _running = true;
    const QPointer<UpdateSchedule> self(this);
    while (_settings) {
        _again = false;
        const std::optional<UpdateRecord> record = co_await UpdateCheck::runIfDue(_settings);
        if (!self)
            co_return;
        if (record)
            emit checked(*record);
        if (!_again)
            break;
    }
    _running = false;
}
