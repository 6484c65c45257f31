#include "widgets/card.h"

Card::Card(QWidget *parent, Level level) : QFrame(parent) {
    setProperty("card", level == Level::Low ? "true" : "high");
    setAttribute(Qt::WA_StyledBackground);
}
