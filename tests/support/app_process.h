#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QTest>

// The built application (QX7D_APP_PATH, defined by the test that includes this) on the
// test's registry, on the offscreen platform, with the test's environment.
class AppProcess {
public:
    // extraEnv: variables set for the application on top of the test's.
    explicit AppProcess(const QList<QPair<QString, QString>> &extraEnv = {}) {
        _start({}, extraEnv);
    }
    // The application with these arguments: AppProcess(AppProcess::Arguments{{"--quit"}}).
    struct Arguments {
        QStringList list;
    };
    explicit AppProcess(const Arguments &arguments,
                        const QList<QPair<QString, QString>> &extraEnv = {}) {
        _start(arguments.list, extraEnv);
    }
    ~AppProcess() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    AppProcess(const AppProcess &) = delete;
    AppProcess &operator=(const AppProcess &) = delete;

    // Waits while the test's own event loop keeps running, so that a knock on this
    // process can be answered meanwhile.
    bool ended(int boundMs) {
        return QTest::qWaitFor([this] { return _process.state() == QProcess::NotRunning; },
                               boundMs);
    }
    QProcess &process() { return _process; }

private:
    void _start(const QStringList &arguments, const QList<QPair<QString, QString>> &extraEnv) {
        _process.setProgram(QStringLiteral(QX7D_APP_PATH));
        _process.setArguments(arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto &[name, value] : extraEnv)
            env.insert(name, value);
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
        _process.start();
    }

    QProcess _process;
};
