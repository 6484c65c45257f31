#pragma once

#include <QString>

// Who works the computer: the account's name and the computer's name, recorded with
// each order (one booth PC serves several people).
struct OperatorIdentity {
    QString user;
    QString host;

    static OperatorIdentity current();
};
