#pragma once

#include "registry/saved_device.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The file "설정 내보내기" writes and "설정 가져오기" reads: everything a person has set up on
// one computer, to set up another in one step. One JSON object:
//
//     {"format": "qx7d-settings", "version": 1, "program": "0.3.9",
//      "exported": "2026-12-20T10:00:00.000+09:00", "computer": "BOOTH-1",
//      "devices": [{"ip": ..., "name": ..., "nick": ..., "version": ..., "key": ...}],
//      "sequence": {...}, "schedules": {...}, "bridgeOptions": {...}, "settings": {...}}
//
// "devices" is the registry; the other parts are the files beside it as they were
// (sequence.json, schedules.json, bridge-options.json, settings.json without the
// window's place), each left out when the computer had none. The operations log is not
// part of it. The file holds the bridges' relay keys: it is written readable by its
// owner only.
//
// A later version of the program that changes the format raises "version"; a file of
// a version this program does not know (any whole number above its own) is refused
// rather than half read. A "bridgeOptions" whose locks do not read (a lock of another
// kind) makes the file damaged: a lock that cannot be read must not arrive as no lock.
class TransferFile {
public:
    static constexpr int formatVersion = 1;
    static const QString formatName;
    // A larger file is no export of this program (a registry of a thousand bridges
    // takes a few hundred kilobytes).
    static constexpr qint64 maxBytes = 256LL * 1024 * 1024;

    struct Content {
        QList<SavedDevice> devices;
        std::optional<QJsonObject> sequence;
        std::optional<QJsonObject> schedules;
        std::optional<QJsonObject> bridgeOptions;
        std::optional<QJsonObject> settings;
        // Where it came from: the program's version, when and on which computer.
        QString program;
        QDateTime exported;
        QString computer;

        bool operator==(const Content &) const = default;
    };

    // The parts that are files beside the registry: the file, its member in the export
    // and where Content holds it.
    struct Part {
        QString fileName;
        QString member;
        std::optional<QJsonObject> Content::*field;
    };
    static const QList<Part> &besideParts();

    static QByteArray encode(const Content &content);

    enum class Refusal {
        None,
        Unreadable, // the file cannot be opened or read
        TooBig,
        Damaged, // cut short, or a part that is not what it must be
        Foreign, // JSON, but not a file of this program
        Newer,   // a format version this program does not know
    };
    struct Decoded {
        std::optional<Content> content;
        Refusal refusal = Refusal::None;
        // For Damaged, what is wrong and where; for Newer, the file's version. English.
        QString detail;
        // The file's format version (for one past what an int holds, the largest int).
        int version = 0;
    };
    static Decoded decode(const QByteArray &bytes);
    // Reads and decodes the file at path.
    static Decoded read(const QString &path);

    // Why a file is refused, in English for the shell and in Korean for the window.
    static QString reason(const Decoded &decoded);
    static QString koreanReason(const Decoded &decoded);
};
