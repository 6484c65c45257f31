/*
 * Fills a modal dialog with a progress bar and a wrapped text, and switches off dismissal by the
 * user. The owner reports fractions through setProgress() and ends the dialog with the inherited
 * finish().
 */
#include "shell/progress_dialog.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace {
constexpr int kSteps = 1000;
}

ProgressDialog::ProgressDialog(QWidget *over, const QString &title, const QString &text)
    : ModalDialog(over, title) {
    setDismissable(false);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    _bar = new QProgressBar(content);
    _bar->setTextVisible(false);
    _bar->setAccessibleName(title);
    _bar->setRange(0, 0);
    layout->addWidget(_bar);
    auto *label = new QLabel(text, content);
    label->setWordWrap(true);
    Theme::tint(label, Theme::roles().onSurfaceVariant);
    layout->addWidget(label);
    setContent(content);
    setInitialFocus(_bar);
}

void ProgressDialog::setProgress(double progress) {
    _progress = progress;
    if (progress == 0) {
        _bar->setRange(0, 0);
        return;
    }
    // Restores the range, which a progress of 0 had collapsed to Qt's busy display.
    _bar->setRange(0, kSteps);
    // Rounds to the nearest step, then clamps: 0.3337 gives 334, and 1.2 gives 1000.
    _bar->setValue(qBound(0, int(progress * kSteps + 0.5), kSteps));
}
