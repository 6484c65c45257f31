#include "app_options.h"

#include <QByteArrayList>

namespace {

// qx7d's own options.
const QByteArrayList kOwn{"--help", "-h", "--version", "--quit", "--tray"};

// The options QGuiApplication and QApplication take (Qt 6: the X11 ones too): those
// that take the next argument as their value, and those that stand alone. Qt reads each
// with one dash or two, and the ones with a value as -name=value too.
const QByteArrayList kQtWithValue{"platform",
                                  "platformpluginpath",
                                  "platformtheme",
                                  "plugin",
                                  "qwindowgeometry",
                                  "qwindowicon",
                                  "qwindowtitle",
                                  "session",
                                  "display",
                                  "geometry",
                                  "title",
                                  "name",
                                  "style",
                                  "stylesheet",
                                  "visual",
                                  "ncols",
                                  "cmap",
                                  "fontengine",
                                  "dialogs",
                                  "qmljsdebugger"};
const QByteArrayList kQtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

} // namespace

std::optional<QByteArray> appUnknownOption(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!arg.startsWith('-') || arg == "-")
            continue;
        if (kOwn.contains(arg))
            continue;
        const QByteArray bare = arg.mid(arg.startsWith("--") ? 2 : 1);
        const qsizetype equals = bare.indexOf('=');
        const QByteArray name = equals < 0 ? bare : bare.left(equals);
        if (kQtWithValue.contains(name)) {
            if (equals < 0)
                ++i; // its value, whatever it looks like
            continue;
        }
        if (equals < 0 && kQtFlags.contains(name))
            continue;
        return arg.left(equals < 0 ? arg.size() : arg.size() - bare.size() + equals);
    }
    return std::nullopt;
}
