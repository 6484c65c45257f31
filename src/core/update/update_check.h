#pragma once

#include "update/update_feed.h"
#include "update/update_record.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

// How far the update check goes before it gives up.
struct UpdateBounds {
    // The whole exchange, redirects included.
    std::chrono::milliseconds time{20000};
    // The feed's body; a feed is a few hundred bytes.
    qint64 bytes = 64 * 1024;
    int redirects = 3;
};

class AppSettings;

// Asks the update feed whether a newer version is out and records in the settings file
// what it said. Only the feed is read: nothing is downloaded or installed.
class UpdateCheck {
public:
    using Bounds = UpdateBounds;
    // Reads the feed at url within bounds. An address that is not a feed address
    // (UpdateFeed::isFeedAddress), a redirect to one, a status other than 200, a body
    // past the bound, a feed that does not read or the time running out fails, saying
    // why in English, and the exchange ends there.
    static QCoro::Task<Result<UpdateFeed>> fetch(QUrl url, Bounds bounds = {});

    // Asks the settings' feed now, allowed or not (the person asked for it), and records
    // the time and what came of it; the record as written. settings are loaded first (a
    // read only when the file has changed) and take the record.
    static QCoro::Task<UpdateRecord> runNow(AppSettings *settings, Bounds bounds = {});
    // The same when the settings allow checks on their own and one is due (once a day);
    // none when not.
    static QCoro::Task<std::optional<UpdateRecord>> runIfDue(AppSettings *settings,
                                                             Bounds bounds = {});
};
