#pragma once

#include "shell/modal_dialog.h"

class QLabel;
class QProgressBar;

// A modal dialog that shows work under way and that only its owner closes: no buttons,
// and neither Escape nor a click outside closes it. The bar moves without a value while
// the progress is exactly 0 and shows the fraction otherwise.
class ProgressDialog : public ModalDialog {
    Q_OBJECT
public:
    ProgressDialog(QWidget *over, const QString &title, const QString &text);

    // A fraction from 0 to 1.
    void setProgress(double progress);
    double progress() const { return _progress; }
    QProgressBar *bar() const { return _bar; }

private:
    QProgressBar *_bar;
    double _progress = 0;
};
