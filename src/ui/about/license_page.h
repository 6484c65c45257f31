#pragma once

#include "shell/screen.h"

class QPlainTextEdit;

// One licence's whole text, to read, scroll and select.
class LicensePage : public Screen {
    Q_OBJECT
public:
    LicensePage(const QString &part, const QString &text, QWidget *parent = nullptr);

    QPlainTextEdit *textView() const { return _text; }

private:
    QPlainTextEdit *_text;
};
