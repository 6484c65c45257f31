#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

// The Material Design icons the screens use, drawn from the embedded Material Icons
// font so that they stay sharp at every size and screen density.
class Icons {
public:
    enum class Name : char16_t {
        ArrowBack = 0xE5C4,
        ChevronRight = 0xE5CC,
        Close = 0xE5CD,
        ContentCopy = 0xE14D,
        Delete = 0xE92E, // delete_outline
        Edit = 0xE3C9,
        FolderOpen = 0xE2C8,
        Lock = 0xE897,
        MoreVert = 0xE5D4,
        OpenInNew = 0xE89E,
        Power = 0xE8AC, // power_settings_new
        Refresh = 0xE5D5,
        Search = 0xE8B6,
        SettingsInputAntenna = 0xE8BF,
        Visibility = 0xE8F4,
        VisibilityOff = 0xE8F5,
        Warning = 0xE002,
        WifiTethering = 0xE1E2,
    };

    // Registers the embedded font once; later calls do nothing.
    static void loadFont();
    static QString family();
    static QFont font(int pixelSize);
    static QString glyph(Name name) { return QString(QChar(char16_t(name))); }

    // An icon drawn in one colour at whatever size the widget asks for.
    static QIcon icon(Name name, const QColor &color);
    // A label showing one icon of the given size and colour, as a picture.
    static QLabel *label(Name name, int pixelSize, const QColor &color, QWidget *parent = nullptr);
};
