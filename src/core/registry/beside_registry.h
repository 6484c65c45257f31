#pragma once

#include "base/file_stamp.h"
#include "base/result.h"
#include "registry/saved_device.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The files beside the registry that name saved bridges (the power sequence; channel
// names, locks, thresholds and schedules as they come), and the rules each of them
// keeps, whoever reads or writes it:
//
// - Reading never writes. An entry that names no saved bridge stays in its file: the
//   registry may be unreadable or half-restored just now, and the entry is good again
//   once the registry is whole. Screens show such an entry as missing.
// - An entry leaves its file only by an edit of that file (the person takes it out), or
//   when its bridge is removed from the registry on purpose (forgetBridge()).
// - A write is made under the file's own lock on the file as it is then, and replaces
//   it in one step, readable by the owner only, like the registry.
//
// A new file of this kind is read with read(), changed with update(), and lets go of a
// removed bridge in forgetBridge().
namespace BesideRegistry {

// fileName in the registry's folder.
QString location(const QString &fileName);

struct Read {
    // The file's bytes; none when there is no file or it cannot be read.
    std::optional<QByteArray> bytes;
    // The file as it was read.
    FileStamp stamp;
};
// The file at path, read once no writer holds its lock (or after a short wait: a
// replaced file is whole anyway).
QCoro::Task<Read> read(QString path);

// Under the file's lock: reads it, hands its bytes (none: no file) to change, and writes
// what change gives back; nothing is written when change gives none (done all the same).
// Fails, with the reason in English for the shell, when it could not be written.
// written, when given, receives the file's stamp after the write.
//
// A caller names its change before awaiting update() (docs/architecture.md, "Coroutines
// under GCC 12").
using Change = std::function<std::optional<QByteArray>(const std::optional<QByteArray> &)>;
QCoro::Task<Result<void>> update(QString path, Change change, FileStamp *written = nullptr);

// Keeps a file that does not read as what it should hold beside it, as path.broken (then
// path.broken.1, ...), before a change replaces it: a hand edit gone wrong is not lost.
// The copy's path; empty when it could not be made.
QString keepBroken(const QString &path);

// How a file beside the registry drops the entries that name a bridge removed on
// purpose. Each kind of file adds its own once, when its code is in the program (a
// static registration beside that code), so the registry needs to know none of them.
using Forget =
    std::function<QCoro::Task<void>(SavedDevicePtr device, QList<SavedDevicePtr> devices)>;
bool keepsBridges(Forget forget);

// device is being removed from the registry on purpose; devices are the saved bridges
// as they were, device among them. Every file beside the registry drops the entries
// that name it (as matchBridges() matches them against devices).
QCoro::Task<void> forgetBridge(SavedDevicePtr device, QList<SavedDevicePtr> devices);

} // namespace BesideRegistry
