#include "link/http_local_path.h"

#include "link/local_exchange.h"

QCoro::Task<LocalReply> HttpLocalPath::exchange(QString ip, QString command,
                                                std::chrono::milliseconds connect,
                                                std::chrono::milliseconds total) {
    // Nothing of this object is touched once the exchange has started.
    return LocalExchange::run(std::move(ip), std::move(command), connect, total);
}
