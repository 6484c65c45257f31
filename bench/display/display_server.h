#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// A virtual display of its own for the benchmark: Xvfb on a free display number with a
// window manager (openbox), so that windows are placed, framed and minimised as on a
// desktop. Stopped when it goes.
class DisplayServer {
public:
    static constexpr int width = 1280;
    static constexpr int height = 1024;

    DisplayServer();
    ~DisplayServer();
    DisplayServer(const DisplayServer &) = delete;
    DisplayServer &operator=(const DisplayServer &) = delete;

    // Starts the X server and the window manager and waits until both are ready; the
    // reason when not.
    QString start();

    // The environment with this display and a runtime folder of the display's own.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // Runs an X tool (xdotool, xprop) on the display; its standard output, or none.
    std::optional<QByteArray> tool(const QString &program, const QStringList &arguments,
                                   int timeoutMs = 15000) const;

    // The id of a visible top-level window of this process, or none. The process, not the
    // title, names it, so that a build whose window reads otherwise is found too.
    std::optional<QString> windowOf(qint64 processId) const;

private:
    std::unique_ptr<QProcess> _server;
    std::unique_ptr<QProcess> _manager;
    QString _display;
    QTemporaryDir _runtime;
};
