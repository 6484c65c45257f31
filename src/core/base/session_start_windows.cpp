// The Run key of the current user: a value whose data is the command line Windows runs
// at logon. Task Manager's "Startup" page switches such a value off without removing it,
// in a value of the same name under StartupApproved\Run.
#include "base/session_start.h"

#include <QDir>
#include <QSettings>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValueName = QStringLiteral("QX7D");
const wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const wchar_t kApprovedValue[] = L"QX7D";

// Task Manager marks a program switched off with an odd first byte (03 and a time).
bool switchedOffInStartup() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApprovedKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    BYTE data[32] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LSTATUS read = RegQueryValueExW(key, kApprovedValue, nullptr, &type, data, &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_BINARY && size > 0 && (data[0] & 1) != 0;
}

// Switched on again: the mark of Task Manager goes with the entry it was about.
void forgetStartupMark() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApprovedKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, kApprovedValue);
    RegCloseKey(key);
}

} // namespace

QString SessionStart::location() const {
    return kRunKey + QStringLiteral(", value ") + kValueName;
}

bool SessionStart::isOn() const {
    return command().has_value() && !switchedOffInStartup();
}

std::optional<QString> SessionStart::command() const {
    const QSettings run(kRunKey, QSettings::NativeFormat);
    const QString command = run.value(kValueName).toString();
    if (command.isEmpty())
        return std::nullopt;
    return command;
}

Result<void> SessionStart::turnOn(bool inTray) const {
    QString command = u'"' + QDir::toNativeSeparators(_program) + u'"';
    if (inTray)
        command += u' ' + trayArgument();
    QSettings run(kRunKey, QSettings::NativeFormat);
    run.setValue(kValueName, command);
    run.sync();
    if (run.status() != QSettings::NoError)
        return Failure{QStringLiteral("cannot write %1").arg(location())};
    forgetStartupMark();
    return Result<void>::done();
}

Result<void> SessionStart::turnOff() const {
    QSettings run(kRunKey, QSettings::NativeFormat);
    run.remove(kValueName);
    run.sync();
    if (run.status() != QSettings::NoError)
        return Failure{QStringLiteral("cannot remove %1").arg(location())};
    forgetStartupMark();
    return Result<void>::done();
}
