#include "widgets/message_card.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>

MessageCard::MessageCard(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("messageCard"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    _label = new QLabel(this);
    _label->setWordWrap(true);
    // Messages quote what others named (a network, a bridge): shown as typed, never as
    // markup.
    _label->setTextFormat(Qt::PlainText);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_label);
    setMessage(QString(), false);
}

void MessageCard::setMessage(const QString &text, bool bad) {
    const auto &r = Theme::roles();
    _bad = bad;
    const QColor background = bad ? r.errorContainer : r.secondaryContainer;
    const QString sheet = QStringLiteral("#messageCard { background: %1; border-radius: 12px; }")
                              .arg(background.name());
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    Theme::tint(_label, bad ? r.onErrorContainer : r.onSecondaryContainer);
    // A label tells assistive technology of a new text itself.
    _label->setText(text);
}

QString MessageCard::text() const {
    return _label->text();
}
