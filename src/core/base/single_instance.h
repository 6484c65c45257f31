#pragma once

#include <QCoroTask>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QLocalSocket;

// One running application per user and registry. The first process holds a lock
// file in the registry folder for as long as it runs and listens on a local socket
// named after the user and that folder. A later start knocks there: the first one
// is told (knocked(), and brings its window forward) and the later one leaves
// without reading or writing the registry. An installer about to replace the program
// asks the running one to quit the same way (quitAsked()), unless the running one says
// it cannot now (setQuitRefusal(): a run of the power sequence under way).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,     // this process runs the application and answers knocks
        Forwarded, // another process runs it and was asked to come forward: leave
        // Nobody could be asked: the lock file cannot be made, or its holder did not
        // answer within knockBound (hung). The application runs anyway; the
        // registry's own lock keeps the file whole.
        Unguarded,
    };
    static constexpr std::chrono::milliseconds knockBound{3000};
    // How long a running application has to end after it was asked to quit.
    static constexpr std::chrono::milliseconds quitBound{10000};

    explicit SingleInstance(const QString &registryFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    QCoro::Task<Claim> claim();

    enum class QuitAnswer {
        Ended,        // none runs any more
        StillRunning, // it was asked, and has not ended within quitBound
        Refused,      // it cannot quit now, and goes on running
    };
    // Asks the application running on this registry, if any, to quit, and waits until
    // it has ended (at most quitBound).
    QCoro::Task<QuitAnswer> askToQuit();
    // While refuse() is true, a request to quit is answered "not now" and quitAsked() is
    // not emitted.
    void setQuitRefusal(std::function<bool()> refuse) { _refuseQuit = std::move(refuse); }
    // The process that holds the registry's application lock: the running application;
    // 0 when none does or it cannot be told.
    qint64 holderPid() const;

signals:
    // A later start asked this one to come forward.
    void knocked();
    // Another process asked this one to quit (an installer replacing the program).
    void quitAsked();

private:
    void _listen();
    // The answer's line, empty when none came.
    QCoro::Task<QByteArray> _knock(QByteArray line);
    QCoro::Task<void> _answer(QLocalSocket *socket);

    QString _folder;
    QString _name;
    QLockFile _lock;
    QLocalServer _server;
    std::function<bool()> _refuseQuit;
};
