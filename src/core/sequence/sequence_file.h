#pragma once

#include "base/file_stamp.h"
#include "base/result.h"
#include "registry/bridge_ref.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// One bridge of the power sequence as its file names it: the address and the name it
// is saved under in the registry (BridgeRef).
using SequenceEntry = BridgeRef;

// The power sequence's file, sequence.json beside the registry file:
//
//     {"pause":3,"bridges":[{"ip":"192.168.0.23","name":"B1"},...]}
//
// One compact JSON object, members in that order, no line break at the end. "pause" is
// the wait between steps in seconds (a whole number where it is one, else a decimal
// such as 0.5); "bridges" the order in which a run switches them on. Reading tolerates
// missing and unknown members: a missing or unusable pause is the default, an element
// that is not an object is passed over, a missing "ip" or "name" is the empty text.
// It is a file beside the registry and keeps their rules (BesideRegistry): reading never
// writes it, an entry naming no saved bridge stays, and every write is made under its
// lock by replacing the file in one step, readable by the owner only.
class SequenceFile {
public:
    struct Content {
        std::chrono::milliseconds pause = defaultPause;
        QList<SequenceEntry> bridges;

        bool operator==(const Content &) const = default;
    };

    static constexpr std::chrono::milliseconds defaultPause{3000};
    static constexpr std::chrono::milliseconds maxPause{60000};
    // A pause within 0 to maxPause, to the millisecond.
    static std::chrono::milliseconds boundedPause(std::chrono::milliseconds pause);

    // sequence.json in the registry's folder.
    static QString location();

    static QByteArray encode(const Content &content);
    // What the bytes hold; the defaults for anything missing or unusable.
    static Content decode(const QByteArray &bytes);

    // The file at location(), read once no other process is replacing it (or after a
    // short wait, since a replaced file is whole anyway); the defaults when there is none.
    // stamp, when given, receives the file as it was read.
    static QCoro::Task<Content> load(FileStamp *stamp = nullptr);
    // Replaces the file at location() under the lock, or fails with the reason, in
    // English for the shell. stamp, when given, receives the file as written.
    static QCoro::Task<Result<void>> save(Content content, FileStamp *stamp = nullptr);
    // Changes the file under the lock: change gets what the file holds then (the defaults
    // when there is none), and what it gives back replaces the file; none leaves the file
    // as it is. So an edit from a shell lands on what another program wrote just before.
    // Fails, with the reason in English for the shell, when it could not be written.
    using Change = std::function<std::optional<Content>(const Content &)>;
    static QCoro::Task<Result<void>> update(Change change, FileStamp *stamp = nullptr);
    // The bridge is removed from the registry on purpose (devices: the saved bridges as
    // they were): the entries that name it leave the file, which is written only when
    // there were any.
    static QCoro::Task<void> forgetBridge(SavedDevicePtr device, QList<SavedDevicePtr> devices);
};
