#pragma once

#include "link/local_path.h"

// The local path over HTTP: each exchange is one LocalExchange, on a connection of its
// own that is closed at the end.
class HttpLocalPath final : public LocalPath {
public:
    QCoro::Task<LocalReply> exchange(QString ip, QString command, std::chrono::milliseconds connect,
                                     std::chrono::milliseconds total) override;
};
