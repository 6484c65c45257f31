#include "app_identity.h"

#include "print_answer.h"

#include <QDir>
#include <QFileInfo>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

// System.AppUserModel.ID, as propkey.h names it.
const PROPERTYKEY kAppUserModelId = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

const wchar_t kDescription[] = L"QX7D 전원 장치 관리";

// One COM interface, released when it goes.
template <typename T> class Com {
public:
    Com() = default;
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    ~Com() {
        if (_p)
            _p->Release();
    }
    T *operator->() const { return _p; }
    T **put() { return &_p; }
    explicit operator bool() const { return _p != nullptr; }

    template <typename U> HRESULT as(Com<U> &other) const {
        return _p->QueryInterface(__uuidof(U), reinterpret_cast<void **>(other.put()));
    }

private:
    T *_p = nullptr;
};

std::wstring wide(const QString &text) {
    return QDir::toNativeSeparators(text).toStdWString();
}

QString thisProgram() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return n > 0 && n < std::size(path) ? QString::fromWCharArray(path, int(n)) : QString();
}

QString startMenuShortcut() {
    PWSTR programs = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &programs)))
        return {};
    const QString folder = QString::fromWCharArray(programs);
    CoTaskMemFree(programs);
    return QDir(folder).filePath(QStringLiteral("QX7D.lnk"));
}

// The shortcut's ID as it reads from the file; empty when it has none.
QString idOf(const QString &path) {
    Com<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IShellLinkW), reinterpret_cast<void **>(link.put()))))
        return {};
    Com<IPersistFile> file;
    Com<IPropertyStore> store;
    if (FAILED(link.as(file)) || FAILED(file->Load(wide(path).c_str(), STGM_READ)) ||
        FAILED(link.as(store)))
        return {};
    PROPVARIANT value;
    PropVariantInit(&value);
    QString id;
    if (SUCCEEDED(store->GetValue(kAppUserModelId, &value)) && value.vt == VT_LPWSTR &&
        value.pwszVal)
        id = QString::fromWCharArray(value.pwszVal);
    PropVariantClear(&value);
    return id;
}

bool writeShortcut(const QString &path, const QString &program, QString *why) {
    Com<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(IShellLinkW), reinterpret_cast<void **>(link.put()));
    if (FAILED(hr)) {
        *why = QStringLiteral("no shell link (0x%1)").arg(quint32(hr), 8, 16, QLatin1Char('0'));
        return false;
    }
    const std::wstring target = wide(program);
    const std::wstring folder = wide(QFileInfo(program).absolutePath());
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(folder.c_str());
    link->SetIconLocation(target.c_str(), 0);
    link->SetDescription(kDescription);

    Com<IPropertyStore> store;
    if (SUCCEEDED(link.as(store))) {
        const std::wstring id = AppIdentity::id().toStdWString();
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_LPWSTR;
        value.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc((id.size() + 1) * sizeof(wchar_t)));
        if (value.pwszVal) {
            std::copy(id.c_str(), id.c_str() + id.size() + 1, value.pwszVal);
            store->SetValue(kAppUserModelId, value);
            store->Commit();
        }
        PropVariantClear(&value);
    }

    Com<IPersistFile> file;
    hr = link.as(file);
    if (SUCCEEDED(hr))
        hr = file->Save(wide(path).c_str(), TRUE);
    if (FAILED(hr)) {
        *why = QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}

} // namespace

void AppIdentity::applyToProcess() {
    SetCurrentProcessExplicitAppUserModelID(reinterpret_cast<PCWSTR>(id().utf16()));
}

int AppIdentity::registerShortcut(const QString &path) {
    const QString link = path.isEmpty() ? startMenuShortcut() : QFileInfo(path).absoluteFilePath();
    const QString program = thisProgram();
    if (link.isEmpty() || program.isEmpty()) {
        printNote("qx7d: the shortcut could not be written: no Start menu or no program path\n");
        return ShortcutFailed;
    }
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    QString why;
    int status = ShortcutMade;
    if (!writeShortcut(link, program, &why)) {
        printNote(QStringLiteral("qx7d: the shortcut could not be written: %1 (%2)\n")
                      .arg(QDir::toNativeSeparators(link), why)
                      .toUtf8());
        status = ShortcutFailed;
    } else if (idOf(link) != id()) {
        printNote(QStringLiteral("qx7d: %1 was written, but this system kept no AppUserModelID "
                                 "on it\n")
                      .arg(QDir::toNativeSeparators(link))
                      .toUtf8());
        status = ShortcutWithoutId;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return status;
}
