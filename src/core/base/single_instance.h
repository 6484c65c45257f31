#pragma once

#include <QCoroTask>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>

class QLocalSocket;

// One running application per user and registry. The first process holds a lock
// file in the registry folder for as long as it runs and listens on a local socket
// named after the user and that folder. A later start knocks there: the first one
// is told (knocked(), and brings its window forward) and the later one leaves
// without reading or writing the registry. An installer about to replace the program
// asks the running one to quit the same way (quitAsked()).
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

    // Asks the application running on this registry, if any, to quit, and waits until
    // it has ended (at most quitBound). True when none runs any more.
    QCoro::Task<bool> askToQuit();

signals:
    // A later start asked this one to come forward.
    void knocked();
    // Another process asked this one to quit (an installer replacing the program).
    void quitAsked();

private:
    void _listen();
    QCoro::Task<bool> _knock(QByteArray line);
    QCoro::Task<void> _answer(QLocalSocket *socket);

    QString _folder;
    QString _name;
    QLockFile _lock;
    QLocalServer _server;
};
