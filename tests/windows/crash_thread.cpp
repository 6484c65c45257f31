// Crashes a running Windows program from outside, as a fault of its own would: a thread
// started in it at address 0 takes an access violation there, which nothing in the
// program catches; or, with "abort", a thread started at the C runtime's abort() (the
// runtime's DLL lies at the same address in every process). The program under test
// carries no way of crashing on purpose.
//
//     crash_thread PID [abort]
//
// Exit status 0 once the thread is started; 2 when the process cannot be opened or
// the thread not made.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int main(int argc, char *argv[]) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "abort") == 0)) {
        std::fprintf(stderr, "usage: crash_thread PID [abort]\n");
        return 2;
    }
    LPTHREAD_START_ROUTINE start = nullptr;
    if (argc == 3) {
        const HMODULE runtime = LoadLibraryW(L"msvcrt.dll");
        start = runtime ? reinterpret_cast<LPTHREAD_START_ROUTINE>(
                              reinterpret_cast<void *>(GetProcAddress(runtime, "abort")))
                        : nullptr;
        if (!start) {
            std::fprintf(stderr, "crash_thread: no abort() in msvcrt.dll\n");
            return 2;
        }
    }
    const DWORD pid = DWORD(std::strtoul(argv[1], nullptr, 10));
    const HANDLE process =
        OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                        PROCESS_VM_WRITE | PROCESS_VM_READ,
                    FALSE, pid);
    if (!process) {
        std::fprintf(stderr, "crash_thread: cannot open process %lu (%lu)\n", pid, GetLastError());
        return 2;
    }
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, nullptr, 0, nullptr);
    if (!thread) {
        std::fprintf(stderr, "crash_thread: no thread in %lu (%lu)\n", pid, GetLastError());
        CloseHandle(process);
        return 2;
    }
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
