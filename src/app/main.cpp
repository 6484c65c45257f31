#include "base/single_instance.h"
#include "end_request.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "window_forward.h"

#include <QApplication>
#include <QCoroTask>
#include <QFileInfo>

int main(int argc, char *argv[]) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    Qx7dApp::setUp(app);

    // One window per user and registry: a second start brings the first forward
    // and leaves before it reads the registry.
    SingleInstance instance(QFileInfo(DeviceStore::storeFile()).absolutePath());
    if (QCoro::waitFor(instance.claim()) == SingleInstance::Claim::Forwarded)
        return 0;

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
