#pragma once

#include "base/crash_report.h"

#include <QFrame>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

// The strip on the home screen at the start after the program crashed: that it ended
// unexpectedly, the folder of the reports to send with a description of the problem,
// and on Linux where the core went; "폴더 열기" shows the folder, "닫기" puts the strip
// away. Each report is told once: the reports shown are noted as told when the strip
// is made. Hidden when there is none.
class CrashNote : public QFrame {
    Q_OBJECT
public:
    // open shows a folder in the file manager (the desktop's, when empty); false when
    // nothing could open it.
    explicit CrashNote(QString folder, std::function<bool(const QUrl &)> open = {},
                       QWidget *parent = nullptr);

    const QList<CrashReport::Report> &reports() const { return _reports; }
    QString text() const;

private:
    QString _folder;
    std::function<bool(const QUrl &)> _open;
    QList<CrashReport::Report> _reports;
    QLabel *_label;
};
