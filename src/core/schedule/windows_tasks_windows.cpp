// Task Scheduler 2.0 through COM: ITaskService, its folders and registered tasks.
#include "schedule/windows_tasks.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <oleauto.h>
#include <taskschd.h>

namespace {

// One reference to a COM object, released at the end of its scope.
template <typename T> class Ref {
public:
    Ref() = default;
    ~Ref() {
        if (_p)
            _p->Release();
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    T *operator->() const { return _p; }
    T **put() { return &_p; }
    explicit operator bool() const { return _p != nullptr; }

private:
    T *_p = nullptr;
};

// A BSTR of a string, freed at the end of its scope.
class Bstr {
public:
    explicit Bstr(const QString &text)
        : _b(SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text.utf16()),
                               UINT(text.size()))) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(_b); }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    operator BSTR() const { return _b; }
    BSTR *put() { return &_b; }
    QString text() const {
        return _b ? QString::fromWCharArray(_b, int(SysStringLen(_b))) : QString();
    }

private:
    BSTR _b = nullptr;
};

// COM for the calling thread while it lives. A thread that has it already (the
// application's, for OLE) keeps it as it is.
class ComScope {
public:
    ComScope() : _hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(_hr))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;
    // Initialised here, or already in a mode of its own.
    bool usable() const { return SUCCEEDED(_hr) || _hr == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return _hr; }

private:
    HRESULT _hr;
};

// "Access is denied. (0x80070005)": the system's text in English where it has one.
QString reason(HRESULT hr) {
    const QString code = QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QChar(u'0'));
    wchar_t *text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length =
        FormatMessageW(flags, nullptr, DWORD(hr), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                       reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (length == 0)
        length = FormatMessageW(flags, nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t *>(&text), 0,
                                nullptr);
    const QString said = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    LocalFree(text);
    return said.isEmpty() ? code : said + QStringLiteral(" (") + code + u')';
}

// The folder is not there (or the task in it is not).
bool notThere(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// The service, connected for the user who runs this.
struct Connection {
    ComScope com;
    Ref<ITaskService> service;
    QString problem;

    Connection() {
        if (!com.usable()) {
            problem = QStringLiteral("COM cannot be used here: ") + reason(com.result());
            return;
        }
        HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ITaskService, reinterpret_cast<void **>(service.put()));
        if (FAILED(hr)) {
            problem = QStringLiteral("Task Scheduler cannot be reached: ") + reason(hr);
            return;
        }
        VARIANT none;
        VariantInit(&none);
        hr = service->Connect(none, none, none, none);
        if (FAILED(hr))
            problem = QStringLiteral("Task Scheduler cannot be reached: ") + reason(hr);
    }

    HRESULT folder(const QString &path, Ref<ITaskFolder> &out) const {
        const Bstr name(path);
        return service->GetFolder(name, out.put());
    }
};

} // namespace

WindowsTasks::Listing WindowsTasks::list(const QString &folderPath) {
    Listing listing;
    const Connection connection;
    if (!connection.problem.isEmpty()) {
        listing.problem = connection.problem;
        return listing;
    }
    Ref<ITaskFolder> folder;
    HRESULT hr = connection.folder(folderPath, folder);
    if (notThere(hr))
        return listing;
    Ref<IRegisteredTaskCollection> tasks;
    if (SUCCEEDED(hr))
        hr = folder->GetTasks(TASK_ENUM_HIDDEN, tasks.put());
    LONG count = 0;
    if (SUCCEEDED(hr))
        hr = tasks->get_Count(&count);
    if (FAILED(hr)) {
        listing.problem =
            QStringLiteral("Task Scheduler does not list the tasks of %1: ").arg(folderPath) +
            reason(hr);
        return listing;
    }
    for (LONG i = 1; i <= count; ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        Ref<IRegisteredTask> task;
        Bstr name;
        hr = tasks->get_Item(index, task.put());
        if (SUCCEEDED(hr))
            hr = task->get_Name(name.put());
        if (FAILED(hr)) {
            listing.problem =
                QStringLiteral("Task Scheduler does not list the tasks of %1: ").arg(folderPath) +
                reason(hr);
            return listing;
        }
        listing.names.append(name.text());
    }
    return listing;
}

Result<void> WindowsTasks::put(const QString &folderPath, const QString &name, const QString &xml,
                               const QString &program, const QString &arguments) {
    const Connection connection;
    if (!connection.problem.isEmpty())
        return Failure::unavailable(connection.problem);
    Ref<ITaskFolder> folder;
    HRESULT hr = connection.folder(folderPath, folder);
    if (FAILED(hr))
        return Failure{
            QStringLiteral("Task Scheduler's folder %1 cannot be opened: ").arg(folderPath) +
            reason(hr)};
    const Bstr taskName(name);
    const Bstr definition(xml);
    VARIANT none;
    VariantInit(&none);
    {
        Ref<IRegisteredTask> registered;
        // With the user's own rights, only while the user is logged on: no password.
        hr = folder->RegisterTask(taskName, definition, TASK_CREATE_OR_UPDATE, none, none,
                                  TASK_LOGON_INTERACTIVE_TOKEN, none, registered.put());
        if (FAILED(hr))
            return Failure{QStringLiteral("Task Scheduler refused the task %1: ").arg(name) +
                           reason(hr)};
    }

    // Read back as another program would find it.
    Ref<IRegisteredTask> task;
    hr = folder->GetTask(taskName, task.put());
    if (FAILED(hr))
        return Failure{
            QStringLiteral("the task %1 is not in Task Scheduler after it was registered: ")
                .arg(name) +
            reason(hr)};
    Ref<ITaskDefinition> stored;
    Ref<IActionCollection> actions;
    hr = task->get_Definition(stored.put());
    if (SUCCEEDED(hr))
        hr = stored->get_Actions(actions.put());
    if (FAILED(hr))
        return Failure{QStringLiteral("the task %1 cannot be read back: ").arg(name) + reason(hr)};
    LONG count = 0;
    // A scheduler that does not tell a task's actions (Wine's) is taken at its word.
    if (FAILED(actions->get_Count(&count)))
        return Result<void>::done();
    Ref<IAction> action;
    Ref<IExecAction> exec;
    Bstr path;
    Bstr given;
    hr = count == 1 ? actions->get_Item(1, action.put()) : E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = action->QueryInterface(IID_IExecAction, reinterpret_cast<void **>(exec.put()));
    if (SUCCEEDED(hr))
        hr = exec->get_Path(path.put());
    if (SUCCEEDED(hr))
        hr = exec->get_Arguments(given.put());
    if (FAILED(hr) || path.text().compare(program, Qt::CaseInsensitive) != 0 ||
        given.text() != arguments)
        return Failure{QStringLiteral("the task %1 as Task Scheduler keeps it does not start %2 %3")
                           .arg(name, program, arguments)};
    return Result<void>::done();
}

Result<void> WindowsTasks::remove(const QString &folderPath, const QString &name, bool *existed) {
    if (existed)
        *existed = false;
    const Connection connection;
    if (!connection.problem.isEmpty())
        return Failure::unavailable(connection.problem);
    Ref<ITaskFolder> folder;
    HRESULT hr = connection.folder(folderPath, folder);
    if (notThere(hr))
        return Result<void>::done();
    if (SUCCEEDED(hr)) {
        const Bstr taskName(name);
        hr = folder->DeleteTask(taskName, 0);
    }
    if (notThere(hr))
        return Result<void>::done();
    if (FAILED(hr))
        return Failure{QStringLiteral("Task Scheduler did not remove the task %1: ").arg(name) +
                       reason(hr)};
    if (existed)
        *existed = true;
    return Result<void>::done();
}

void WindowsTasks::removeFolderIfEmpty(const QString &folderPath) {
    const qsizetype cut = folderPath.lastIndexOf(u'\\');
    if (cut < 0 || cut + 1 >= folderPath.size())
        return;
    const Listing held = list(folderPath);
    if (held.problem.isEmpty() && !held.names.isEmpty())
        return;
    const Connection connection;
    Ref<ITaskFolder> parent;
    if (!connection.problem.isEmpty() ||
        FAILED(connection.folder(cut == 0 ? QStringLiteral("\\") : folderPath.left(cut), parent)))
        return;
    // Also where the folder cannot be listed: Task Scheduler keeps a folder that holds a
    // task.
    const Bstr name(folderPath.mid(cut + 1));
    parent->DeleteFolder(name, 0);
}
