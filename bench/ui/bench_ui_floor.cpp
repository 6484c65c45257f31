// The floor of any Qt Widgets program on this machine: one window with one label,
// linked with nothing but Qt Widgets and the one function that makes the application's
// text font: the anchor bench_ui_start runs next to the application.
//
//   bench_ui_floor             "QX7D" in the default font
//   bench_ui_floor --korean    Korean text in the application's font and size
#include "first_paint.h"
#include "fonts/text_font.h"

#include <QLabel>

int main(int argc, char **argv) {
    const FirstPaint::Start start = FirstPaint::Start::now();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    FirstPaint probe(start, [](QWidget *) { return true; });
    app.installEventFilter(&probe);
    QLabel label(QStringLiteral("QX7D"));
    if (argc > 1 && QByteArray(argv[1]) == "--korean") {
        label.setFont(TextFont::of(14));
        label.setText(QStringLiteral("전원 켜짐"));
    }
    label.show();
    return app.exec();
}
