#pragma once

class DeviceStore;

// Tells on standard error that the store's last save did not write, and why;
// returns the exit status for it. Every command that changes the registry checks
// DeviceStore::hasUnsavedChanges() after its change.
int ctlNotWritten(const DeviceStore &store);
