#pragma once

#include "link/power_state.h"
#include "monitor/connection.h"

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;

// The application's one look: a dark Material Design 3 scheme generated from the seed
// colour 0xFF2456C9 (tonal spot), the fonts, and the widget style sheet. Every colour
// the screens draw with comes from here.
class Theme {
public:
    // Colour roles of the dark scheme.
    struct Roles {
        QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
        QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
        QColor error, onError, errorContainer, onErrorContainer;
        QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
        QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
        QColor surfaceContainerHigh, surfaceContainerHighest;
        QColor inverseSurface, inverseOnSurface, inversePrimary;
        QColor outline, outlineVariant, scrim;
    };
    static const Roles &roles();

    // Fixed palette colours that stand apart from the scheme.
    static QColor amber() { return QColor(0xFF, 0xC1, 0x07); }       // amber 500
    static QColor greenAccent() { return QColor(0x69, 0xF0, 0xAE); } // green accent 200
    static QColor greenA400() { return QColor(0x00, 0xE6, 0x76); }   // green accent 400

    // Colour of a bridge's power state: green accent while turning on or on, the
    // on-surface-variant colour otherwise.
    static QColor powerColor(PowerState state);
    // The colour of a connection's words: amber while the bridge answers without a status,
    // the error colour when it does not answer.
    static QColor connectionColor(BridgeConnection connection);

    // The colour of base with layer laid over it at alpha (a state overlay), flattened.
    static QColor over(const QColor &base, const QColor &layer, double alpha);
    // Opacity of the on-surface layer over a control under the pointer, and over one
    // pressed or focused.
    static constexpr double hoverLayer = 0.08;
    static constexpr double pressLayer = 0.12;

    // Sets the colour a label's (or any widget's) text is drawn in.
    static void tint(QWidget *widget, const QColor &color);

    // The family used for all text, the panel's included: the system's Korean font
    // (TextFont::family()).
    static QString textFamily();
    // A text font of the given pixel size and weight.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    // The two lines of a painted list entry (a home card, a row of the sequence): the
    // title in 16 px bold and the lines under it in 14 px. Made once.
    static const QFont &entryTitleFont();
    static const QFont &entryLineFont();

    // Loads the embedded icon font and installs fonts, palette and style sheet.
    static void apply(QApplication &app);

    static QString styleSheet();
};
