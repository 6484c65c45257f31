#include "setup/setup_instructions.h"

#include "style/theme.h"
#include "widgets/buttons.h"
#include "widgets/card.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

SetupInstructions::SetupInstructions(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto *card = new Card(this);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(20, 20, 20, 20);
    inside->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("순서"), card);
    heading->setObjectName(QStringLiteral("stepsHeading"));
    heading->setFont(Theme::font(18, QFont::Medium));
    inside->addWidget(heading);
    // The second line of a step is indented by four spaces, kept as typed.
    _steps = new QLabel(QStringLiteral("1. QX7D의 SW2 버튼을 5초 누릅니다.\n"
                                       "    빨간 DATA 불이 빠르게 깜빡이면 설정 모드입니다.\n"
                                       "\n"
                                       "2. 이 기기의 Wi-Fi 설정에서 \"QX7D-\" 으로 시작하는 "
                                       "Wi-Fi에 연결합니다.\n"
                                       "    비밀번호는 없습니다. \"인터넷 없음\"이라고 나와도 "
                                       "그대로 둡니다.\n"
                                       "\n"
                                       "3. 이 화면으로 돌아와 아래 \"다음\"을 누릅니다."),
                        card);
    _steps->setObjectName(QStringLiteral("steps"));
    _steps->setTextFormat(Qt::PlainText);
    _steps->setWordWrap(true);
    Theme::tint(_steps, Theme::roles().onSurfaceVariant);
    inside->addWidget(_steps);
    layout->addWidget(card);

    _next = Buttons::filled(QStringLiteral("다음"), std::nullopt, this);
    _next->setObjectName(QStringLiteral("next"));
    connect(_next, &QPushButton::clicked, this, &SetupInstructions::nextRequested);
    layout->addWidget(_next);
}

void SetupInstructions::setBusy(bool busy) {
    _next->setEnabled(!busy);
    _next->setText(busy ? QStringLiteral("확인하는 중…") : QStringLiteral("다음"));
}
