#include "style/theme.h"

#include "fonts/text_font.h"
#include "style/icons.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

QColor hex(const char *text) {
    return QColor(QString::fromLatin1(text));
}

QString css(const QColor &c) {
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 3);
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

} // namespace

QColor Theme::over(const QColor &base, const QColor &layer, double alpha) {
    return QColor::fromRgbF(base.redF() * (1 - alpha) + layer.redF() * alpha,
                            base.greenF() * (1 - alpha) + layer.greenF() * alpha,
                            base.blueF() * (1 - alpha) + layer.blueF() * alpha);
}

QColor Theme::powerColor(PowerState state) {
    return isPowered(state) ? greenAccent() : roles().onSurfaceVariant;
}

QColor Theme::connectionColor(BridgeConnection connection) {
    switch (connection) {
    case BridgeConnection::EquipmentSilent:
        return amber();
    case BridgeConnection::Unreached:
        return roles().error;
    case BridgeConnection::Status:
        break;
    }
    return roles().onSurfaceVariant;
}

void Theme::tint(QWidget *widget, const QColor &color) {
    QPalette p = widget->palette();
    if (p.color(QPalette::WindowText) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    widget->setPalette(p);
}

const Theme::Roles &Theme::roles() {
    static const Roles r{
        .primary = hex("#B4C5FF"),
        .onPrimary = hex("#1A2D60"),
        .primaryContainer = hex("#324478"),
        .onPrimaryContainer = hex("#DBE1FF"),
        .secondary = hex("#C1C5DD"),
        .onSecondary = hex("#2B3042"),
        .secondaryContainer = hex("#414659"),
        .onSecondaryContainer = hex("#DDE1F9"),
        .error = hex("#FFB4AB"),
        .onError = hex("#690005"),
        .errorContainer = hex("#93000A"),
        .onErrorContainer = hex("#FFDAD6"),
        .surface = hex("#121318"),
        .onSurface = hex("#E3E2E9"),
        .surfaceVariant = hex("#45464F"),
        .onSurfaceVariant = hex("#C5C6D0"),
        .surfaceContainerLowest = hex("#0D0E13"),
        .surfaceContainerLow = hex("#1A1B21"),
        .surfaceContainer = hex("#1E1F25"),
        .surfaceContainerHigh = hex("#292A2F"),
        .surfaceContainerHighest = hex("#34343A"),
        .inverseSurface = hex("#E3E2E9"),
        .inverseOnSurface = hex("#2F3036"),
        .inversePrimary = hex("#4B5C92"),
        .outline = hex("#8F909A"),
        .outlineVariant = hex("#45464F"),
        .scrim = hex("#000000"),
    };
    return r;
}

QString Theme::textFamily() {
    return TextFont::family();
}

QFont Theme::font(int pixelSize, QFont::Weight weight) {
    return TextFont::of(pixelSize, weight);
}

const QFont &Theme::entryTitleFont() {
    static const QFont f = font(16, QFont::Bold);
    return f;
}

const QFont &Theme::entryLineFont() {
    static const QFont f = font(14);
    return f;
}

void Theme::apply(QApplication &app) {
    // One look on every platform: Fusion (built into Qt, Linux's default already) draws
    // with the palette below, where Windows' own style would put its light native scroll
    // bars and menus into the dark screens.
    QApplication::setStyle(QStringLiteral("Fusion"));
    Icons::loadFont();
    app.setFont(font(14));

    const Roles &r = roles();
    QPalette p;
    p.setColor(QPalette::Window, r.surface);
    p.setColor(QPalette::WindowText, r.onSurface);
    p.setColor(QPalette::Base, r.surfaceContainerHighest);
    p.setColor(QPalette::AlternateBase, r.surfaceContainer);
    p.setColor(QPalette::Text, r.onSurface);
    p.setColor(QPalette::PlaceholderText, r.onSurfaceVariant);
    p.setColor(QPalette::Button, r.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, r.onSurface);
    p.setColor(QPalette::Highlight, r.primary);
    p.setColor(QPalette::HighlightedText, r.onPrimary);
    p.setColor(QPalette::ToolTipBase, r.inverseSurface);
    p.setColor(QPalette::ToolTipText, r.inverseOnSurface);
    p.setColor(QPalette::Link, r.primary);
    p.setColor(QPalette::BrightText, r.error);
    p.setColor(QPalette::Mid, r.outlineVariant);
    p.setColor(QPalette::Shadow, r.scrim);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withAlpha(r.onSurface, 0.38));
    app.setPalette(p);
    app.setStyleSheet(styleSheet());
}

QString Theme::styleSheet() {
    const Roles &r = roles();
    const QString disabledFill = css(withAlpha(r.onSurface, 0.12));
    const QString disabledText = css(withAlpha(r.onSurface, 0.38));
    QString s = QStringLiteral(R"(
QToolTip { background: %1; color: %2; border: none; padding: 4px 8px; border-radius: 4px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: %3; border-radius: 4px; min-height: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QMenu { background: %4; color: %5; border: none; border-radius: 4px; padding: 8px 0; }
QMenu::item { padding: 12px 24px 12px 16px; }
QMenu::item:selected { background: %6; }
QFrame[card="true"] { background: %7; border-radius: 12px; }
QFrame[card="high"] { background: %4; border-radius: 12px; }
QFrame[dialog="true"] { background: %4; border-radius: 28px; }
QLineEdit { background: transparent; color: %5; border: 1px solid %8; border-radius: 4px; lineedit-password-character: 8226;
            padding: 12px 14px; selection-background-color: %9; selection-color: %10; }
QLineEdit:focus { border: 2px solid %9; padding: 11px 13px; }
QComboBox { background: transparent; color: %5; border: 1px solid %8; border-radius: 4px;
            padding: 10px 14px; }
QComboBox:focus { border: 2px solid %9; }
QComboBox QAbstractItemView { background: %4; color: %5; selection-background-color: %6; }
QProgressBar { background: %11; border: none; border-radius: 2px; max-height: 4px; }
QProgressBar::chunk { background: %9; border-radius: 2px; }
)")
                    .arg(css(r.inverseSurface), css(r.inverseOnSurface), css(r.outline),
                         css(r.surfaceContainerHigh), css(r.onSurface),
                         css(over(r.surfaceContainerHigh, r.onSurface, hoverLayer)),
                         css(r.surfaceContainerLow), css(r.outline), css(r.primary))
                    .arg(css(r.onPrimary), css(r.surfaceContainerHighest));

    // Buttons: one kind property per Material button style. Focus shows a ring.
    s += QStringLiteral(R"(
QPushButton { border: none; border-radius: 20px; min-height: 40px; padding: 0 24px;
              font-weight: 500; }
QPushButton:focus { outline: none; }
QPushButton[kind="filled"] { background: %1; color: %2; }
QPushButton[kind="filled"]:hover { background: %3; }
QPushButton[kind="filled"]:pressed { background: %4; }
QPushButton[kind="filled"]:focus { border: 2px solid %5; }
QPushButton[kind="tonal"] { background: %6; color: %7; }
QPushButton[kind="tonal"]:hover { background: %8; }
QPushButton[kind="tonal"]:focus { border: 2px solid %5; }
QPushButton[kind="outlined"] { background: transparent; color: %1; border: 1px solid %9; }
QPushButton[kind="outlined"]:hover { background: %10; }
QPushButton[kind="outlined"]:focus { border: 2px solid %5; }
QPushButton[kind="text"] { background: transparent; color: %1; padding: 0 12px; }
QPushButton[kind="text"]:hover { background: %10; }
QPushButton[kind="text"]:focus { border: 2px solid %5; }
QPushButton[kind="filled"]:disabled, QPushButton[kind="tonal"]:disabled { background: %11; color: %12; }
QPushButton[kind="outlined"]:disabled { border-color: %11; color: %12; }
QPushButton[kind="text"]:disabled { color: %12; }
)")
             .arg(css(r.primary), css(r.onPrimary), css(over(r.primary, r.onPrimary, hoverLayer)),
                  css(over(r.primary, r.onPrimary, pressLayer)), css(r.secondary),
                  css(r.secondaryContainer), css(r.onSecondaryContainer),
                  css(over(r.secondaryContainer, r.onSecondaryContainer, hoverLayer)),
                  css(r.outline))
             .arg(css(withAlpha(r.primary, hoverLayer)), disabledFill, disabledText);

    s += QStringLiteral(R"(
QPushButton[kind="fab"] { background: %1; color: %2; border-radius: 16px; min-height: 56px;
                          padding: 0 20px 0 16px; }
QPushButton[kind="fab"]:hover { background: %3; }
QPushButton[kind="fab"]:focus { border: 2px solid %4; }
QToolButton { background: transparent; border: none; border-radius: 20px; min-width: 40px;
              min-height: 40px; max-width: 40px; max-height: 40px; }
QToolButton:hover { background: %5; }
QToolButton:pressed { background: %6; }
QToolButton:focus { border: 2px solid %4; }
QToolButton::menu-indicator { image: none; width: 0; }
QToolButton[kind="tonal"] { background: %7; }
QToolButton:disabled { background: transparent; }
)")
             .arg(css(r.primaryContainer), css(r.onPrimaryContainer),
                  css(over(r.primaryContainer, r.onPrimaryContainer, hoverLayer)), css(r.secondary),
                  css(withAlpha(r.onSurface, hoverLayer)), css(withAlpha(r.onSurface, pressLayer)),
                  css(r.secondaryContainer));
    return s;
}
