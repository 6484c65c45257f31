#include "app_icon.h"
#include "base/single_instance.h"
#include "end_request.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "paint_meter.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "standard_output.h"
#include "window_forward.h"

#include <QApplication>
#include <QCoroTask>
#include <QFileInfo>
#include <cstring>

namespace {

QString registryFolder() {
    return QFileInfo(DeviceStore::storeFile()).absolutePath();
}

} // namespace

int main(int argc, char *argv[]) {
    // Answered before anything else starts: no window, no display needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            writeStandardOutput(QByteArrayLiteral("qx7d " QX7D_VERSION "\n"));
            return 0;
        }
        // An installer asks the running application to quit before it replaces it:
        // exit status 0 once none runs, 1 when it is still running.
        if (std::strcmp(argv[i], "--quit") == 0) {
            QCoreApplication app(argc, argv);
            SingleInstance instance(registryFolder());
            return QCoro::waitFor(instance.askToQuit()) ? 0 : 1;
        }
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    Qx7dApp::setUp(app);
    QApplication::setWindowIcon(appIcon());
    // Off unless the environment asks for it: then it sees every paint of the window.
    const std::unique_ptr<PaintMeter> paintMeter = PaintMeter::fromEnvironment();

    // One window per user and registry: a second start brings the first forward
    // and leaves before it reads the registry.
    SingleInstance instance(registryFolder());
    if (QCoro::waitFor(instance.claim()) == SingleInstance::Claim::Forwarded)
        return 0;
    QObject::connect(&instance, &SingleInstance::quitAsked, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    Qx7dApp qx7d;
    // qx7dctl and other programs change the registry too: the list follows.
    qx7d.store()->watch();
    WindowForward::attach(instance, qx7d.window());
    // A logout or a kill ends the program as closing its window does.
    EndRequest end;
    QObject::connect(&end, &EndRequest::received, &app, &QCoreApplication::quit);
    qx7d.show();
    const int status = app.exec();
    // What the person changed, and the orders' lines still waiting for the log, reach
    // their files before the program goes.
    QCoro::waitFor(qx7d.store()->finish());
    QCoro::waitFor(qx7d.orders()->log()->flush(std::chrono::seconds(5)));
    return status;
}
