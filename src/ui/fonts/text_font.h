#pragma once

#include <QFont>
#include <QString>

// The Korean text of the whole interface, the screens' and the painted panel's: its one
// family and a font of it at an exact size. A library of its own under both the theme
// and the panel, so that neither depends on the other for its text.
class TextFont {
public:
    // The system's Korean font, chosen by the build for each platform: Malgun Gothic
    // (맑은 고딕) on Windows, Noto Sans CJK KR elsewhere.
    static QString family();
    // A font of the family at a pixel size, which does not follow the screen's dots per
    // inch, drawn without hinting, so a text keeps its shapes and widths at any scale.
    static QFont of(int pixelSize, QFont::Weight weight = QFont::Normal);
};
