#include "about/license_page.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QPlainTextEdit>

LicensePage::LicensePage(const QString &part, const QString &text, QWidget *parent)
    : Screen(part, parent) {
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    _text = new QPlainTextEdit(body);
    _text->setObjectName(QStringLiteral("licenceText"));
    _text->setAccessibleName(part + QStringLiteral(" 라이선스 전문"));
    _text->setReadOnly(true);
    // Read-only, yet reachable by Tab: a screen reader and the keyboard move through it.
    _text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    _text->setFocusPolicy(Qt::StrongFocus);
    _text->setFont(Theme::font(13));
    _text->setPlainText(text);
    layout->addWidget(_text);
    setBody(body);
}
