#pragma once

#include "registry/saved_device.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// Which saved bridges an address, as typed, names: the bridges whose saved address
// takes a connection where the typed one does (BridgeAddress), however either is
// written. "127.1:8080" names the bridge saved at "127.0.0.1:8080", and a host name
// names a bridge saved at one of its addresses. A bridge's locks, its history in the
// log and every other rule of a saved bridge hold whichever way its address is typed.
namespace SavedAddress {

// Names are looked up (the typed one and the saved ones), or not: only the texts'
// own hosts and ports are compared then.
enum class Lookup { Names, None };

// The saved bridges at the address: those saved at exactly that text, else those whose
// address reaches the same host and port, in the registry's order. Empty for text that
// is no address.
QCoro::Task<QList<SavedDevicePtr>> bridgesAt(QList<SavedDevicePtr> devices, QString address,
                                             Lookup lookup = Lookup::Names);

// The address to save a bridge typed at under: the address of the one saved bridge it
// names, which stays as it was saved; otherwise the typed address written one way.
QCoro::Task<QString> toSave(QList<SavedDevicePtr> devices, QString address);

} // namespace SavedAddress
