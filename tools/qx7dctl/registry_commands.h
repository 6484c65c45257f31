#pragma once

#include "qx7d.h"
#include "saved_device.h"

#include <QList>
#include <QString>
#include <optional>

// The saved bridge a TARGET names: the first whose nickname equals it, else the
// first whose name equals it, else the first at that address.
SavedDevicePtr ctlFindSaved(const QList<SavedDevicePtr> &devices, const QString &target);

// For a TARGET that is the nickname or the name of a saved bridge (checked in that
// order), that bridge's link, which carries its cloud identity when it is
// remote-ready; none when TARGET is neither and is to be taken as an address.
std::optional<Qx7d> ctlSavedLink(const QString &target);
