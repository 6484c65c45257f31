#include "qx7d_app.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    Qx7dApp::setUp(app);
    Qx7dApp qx7d;
    qx7d.show();
    return app.exec();
}
