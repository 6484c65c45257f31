#include "fonts/text_font.h"

QString TextFont::family() {
    return QStringLiteral(QX7D_TEXT_FAMILY);
}

QFont TextFont::of(int pixelSize, QFont::Weight weight) {
    QFont font(family());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
