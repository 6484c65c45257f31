// The floor of any Qt Widgets program on this machine: one window with one label,
// linked with nothing but Qt Widgets. bench_ui_start runs it next to the application.
#include "first_paint.h"

#include <QLabel>

int main(int argc, char **argv) {
    const auto mainStart = std::chrono::steady_clock::now();
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    FirstPaint probe(sinceMain, mainStart, [](QWidget *) { return true; });
    app.installEventFilter(&probe);
    QLabel label(QStringLiteral("QX7D"));
    label.show();
    return app.exec();
}
