#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The relay's variables (QX7D_RELAY_HOST, _PORT, _CERT) as a test sets them, for the life
// of the object: the ones given ("QX7D_RELAY_PORT=abc") set, the others unset; all
// restored afterwards (the test runner points the relay at a closed loopback port).
class RelayEnvironment {
public:
    explicit RelayEnvironment(const QStringList &set = {}) {
        for (const char *name : kNames) {
            _old.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qunsetenv(name);
        }
        for (const QString &assignment : set)
            qputenv(assignment.section(u'=', 0, 0).toLatin1().constData(),
                    assignment.section(u'=', 1).toUtf8());
    }
    ~RelayEnvironment() {
        for (const Old &old : _old) {
            if (old.set)
                qputenv(old.name, old.value);
            else
                qunsetenv(old.name);
        }
    }
    RelayEnvironment(const RelayEnvironment &) = delete;
    RelayEnvironment &operator=(const RelayEnvironment &) = delete;

private:
    static constexpr const char *kNames[] = {"QX7D_RELAY_HOST", "QX7D_RELAY_PORT",
                                             "QX7D_RELAY_CERT"};
    struct Old {
        const char *name;
        bool set;
        QByteArray value;
    };
    QList<Old> _old;
};
