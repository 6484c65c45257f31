#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class TextField;

// A field for one number of the settings: its label above it (also its accessible
// name), the range in its hint, and under it, in the error colour, what is wrong with
// what was typed (also its accessible description). Whole numbers, or numbers with up
// to a set count of decimals, held scaled: 25.00 A is 2500 with two decimals. An optional
// field may be left empty, which is none.
class NumberField : public QWidget {
    Q_OBJECT
public:
    struct Rules {
        qint64 min = 0; // scaled, as the value
        qint64 max = 0;
        int decimals = 0;
        bool optional = false;
        QString unit; // may follow the number as typed: "230 V"
    };
    struct Read {
        std::optional<qint64> value; // none: left empty
        QString problem;             // empty when the text is a value within the rules
    };

    NumberField(const QString &label, Rules rules, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const;
    // Shows the value (none: empty) and clears any problem.
    void setValue(std::optional<qint64> scaled);
    // What the text says, by the rules.
    Read read() const;
    void setProblem(const QString &problem);
    QString problem() const;

    // Ends an edit under way as Enter would (edited() when the text changed).
    void finishEdit() { _finish(); }

    // The value as the field shows it: "25.00" for 2500 with two decimals.
    static QString text(qint64 scaled, int decimals);

signals:
    // An edit ended (Enter, or the focus moved on) with a text other than the one shown.
    void edited();
    // Enter in the field, after the edit it ends.
    void submitted();

private:
    void _finish();

    Rules _rules;
    TextField *_field;
    QLabel *_problem;
    QString _shown;
    QString _hint;
};
