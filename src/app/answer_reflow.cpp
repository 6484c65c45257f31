#include "answer_reflow.h"

#include <QRegularExpression>
#include <QStringList>

QString answerReflowed(const QString &text) {
    static const QRegularExpression padding(QStringLiteral("\\s{2,}"));
    QStringList lines;
    bool joinable = false;  // the last line is a paragraph's, to go on with
    bool nameAlone = false; // the last line is a row's name, its text on the next line
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            lines.append(QString());
            joinable = nameAlone = false;
        } else if (line.startsWith(QLatin1String("   ")) && !lines.isEmpty()) {
            // The text of a row, under its column.
            lines.last() += (nameAlone ? QStringLiteral(": ") : QStringLiteral(" ")) + trimmed;
            nameAlone = false;
        } else if (line.startsWith(QLatin1String("  "))) {
            const qsizetype gap = padding.match(trimmed).capturedStart();
            nameAlone = gap < 0;
            lines.append(nameAlone ? trimmed
                                   : trimmed.left(gap) + QStringLiteral(": ") +
                                         trimmed.mid(gap).trimmed());
            joinable = false;
        } else if (joinable) {
            lines.last() += u' ' + trimmed;
        } else {
            lines.append(trimmed);
            joinable = true;
        }
    }
    return lines.join(u'\n');
}
