#pragma once

#include "oplog/log_files.h"

#include <functional>
#include <utility>

// Reaches the moment between the two files of the log as a reader goes through both,
// where another writer's rotation would fall. Set for a scope: a test that fails part
// way takes the hook away too.
class LogFilesProbe {
public:
    explicit LogFilesProbe(std::function<void()> hook) {
        LogFiles::_betweenFiles = std::move(hook);
    }
    ~LogFilesProbe() { LogFiles::_betweenFiles = {}; }
    LogFilesProbe(const LogFilesProbe &) = delete;
    LogFilesProbe &operator=(const LogFilesProbe &) = delete;
};
