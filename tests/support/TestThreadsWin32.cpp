#include "TestThreads.h"

#include <set>

#include <windows.h>

#include <tlhelp32.h>

namespace {

std::set<DWORD> threadsOfThisProcess()
{
    std::set<DWORD> threads;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            threads.insert(entry.th32ThreadID);
    ::CloseHandle(snapshot);
    return threads;
}

// The loader's own workers run before main() and stay: taken when the test program starts.
const std::set<DWORD> startingThreads = threadsOfThisProcess();

// Where a thread began: the module of its start routine, and its offset there.
struct ThreadStart
{
    HMODULE module = nullptr;
    QString where;
};

ThreadStart startOf(DWORD threadId)
{
    using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    const HANDLE thread = ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (!thread || !query)
        return {nullptr, QStringLiteral("?")};
    void* start = nullptr;
    constexpr int ThreadQuerySetWin32StartAddress = 9;
    query(thread, ThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr);
    ::CloseHandle(thread);
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = {};
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(start), &module) ||
        !::GetModuleFileNameW(module, name, MAX_PATH))
        return {nullptr, QStringLiteral("?")};
    return {module, QString::fromWCharArray(name) +
                        QStringLiteral("+0x%1").arg(quintptr(start) - quintptr(module), 0, 16)};
}

} // namespace

QStringList otherThreads()
{
    QStringList names;
    const DWORD self = ::GetCurrentThreadId();
    for (const DWORD thread : threadsOfThisProcess()) {
        if (thread == self || startingThreads.count(thread))
            continue;
        // Our threads and Qt's begin in the C runtime. One that begins in the test program itself is
        // GoogleTest's watcher of a thread's thread-local values, which it never ends; one that
        // begins in ntdll is a worker of the system's thread pool (sockets and process waits use it).
        const ThreadStart start = startOf(thread);
        if (start.module == ::GetModuleHandleW(nullptr) || start.module == ::GetModuleHandleW(L"ntdll.dll"))
            continue;
        names << QStringLiteral("thread %1 from %2").arg(thread).arg(start.where);
    }
    return names;
}
