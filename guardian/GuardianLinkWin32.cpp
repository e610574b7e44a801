#include "GuardianLink.h"

#include "GuardianOrders.h"
#include "GuardianProtocol.h"
#include "SystemText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

namespace {

HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

std::wstring wide(const QString& text)
{
    return text.toStdWString();
}

// One argument as the C runtime's command-line parser reads it back: in quotes, with the
// backslashes before a quote (and before the closing one) doubled.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            result.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"')
            result.append(backslashes * 2 + 1, L'\\');
        else
            result.append(backslashes, L'\\');
        result.push_back(*it);
    }
    result.push_back(L'"');
    return result;
}

QString systemText(DWORD error)
{
    return systemCodeText(long(error));
}

// A copy of handle that the guardian inherits; the tool's own handles are never inherited.
HANDLE inheritableCopy(HANDLE handle, DWORD access, DWORD options)
{
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, access, TRUE,
                           options))
        return nullptr;
    return copy;
}

// Both ends of one duplex pipe that only this machine may open: the tool keeps the first, the
// guardian inherits the second.
bool makeControlPipe(HANDLE& toolEnd, HANDLE& guardianEnd)
{
    static std::atomic<unsigned> serial{0};
    const std::wstring name = L"\\\\.\\pipe\\velmira-guardian-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(serial++);
    toolEnd = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 1, 4096, 4096, 0, nullptr);
    if (toolEnd == INVALID_HANDLE_VALUE) {
        toolEnd = nullptr;
        return false;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    guardianEnd =
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    if (guardianEnd == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(toolEnd);
        toolEnd = guardianEnd = nullptr;
        ::SetLastError(error);
        return false;
    }
    return true;
}

// Bytes waiting in the pipe, read without waiting; false when the other end has gone.
bool readWaiting(HANDLE pipe, char* bytes, DWORD size, DWORD& count)
{
    count = 0;
    DWORD waiting = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr))
        return false;
    if (waiting == 0)
        return true;
    return ::ReadFile(pipe, bytes, std::min(waiting, size), &count, nullptr) != 0;
}

void sendWord(HANDLE pipe, char word)
{
    DWORD written = 0;
    ::WriteFile(pipe, &word, 1, &written, nullptr);
}

QString exitText(HANDLE process)
{
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE)
        return QStringLiteral("it did not answer");
    return QStringLiteral("it ended with code %1").arg(code);
}

// Starts the guardian with exactly the given handles inherited. Out of the tool's job where the
// job allows it: a job that ends with the tool would take the guardian with it.
bool createGuardianProcess(std::wstring commandLine, std::vector<HANDLE> handles,
                           PROCESS_INFORMATION& process)
{
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return false;
    const bool listed =
        ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                    handles.size() * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = listed ? attributes : nullptr;
    // No console window of its own, and no share in the Ctrl+C of a console the tool was started from.
    DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                  (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    bool created = false;
    for (const DWORD breakaway : {DWORD(CREATE_BREAKAWAY_FROM_JOB), DWORD(0)}) {
        created = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags | breakaway,
                                   nullptr, nullptr, &startup.StartupInfo, &process);
        if (created || ::GetLastError() != ERROR_ACCESS_DENIED)
            break;
    }
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    ::SetLastError(error);
    return created;
}

} // namespace

QString GuardianLink::programFileName()
{
    return QStringLiteral("velmira-guardian.exe");
}

bool GuardianLink::start(const Orders& orders, QString& error)
{
    close(EndLimitMs);
    switchedOff = false;
    const QString path = QDir::toNativeSeparators(program());
    const auto cannotStart = [&](const QString& why) {
        error = cannotStartText(path, why);
        return false;
    };
    if (!QFileInfo(path).isFile())
        return cannotStart(systemText(ERROR_FILE_NOT_FOUND));
    if (orders.source < 0)
        return cannotStart(QStringLiteral("the connection to the source cannot be handed over"));

    HANDLE toolEnd = nullptr;
    HANDLE guardianEnd = nullptr;
    if (!makeControlPipe(toolEnd, guardianEnd))
        return cannotStart(systemText(::GetLastError()));
    // A socket or a port handle alike: both are handles of this process.
    HANDLE source = inheritableCopy(handleOf(orders.source), 0, DUPLICATE_SAME_ACCESS);
    HANDLE self = inheritableCopy(::GetCurrentProcess(), SYNCHRONIZE, 0);
    const DWORD copyError = ::GetLastError();
    const auto closeCopies = [&] {
        for (HANDLE handle : {guardianEnd, source, self})
            if (handle)
                ::CloseHandle(handle);
    };
    if (!source || !self) {
        closeCopies();
        ::CloseHandle(toolEnd);
        return cannotStart(systemText(copyError));
    }

    GuardianOrders plain;
    plain.source = reinterpret_cast<std::intptr_t>(source);
    plain.control = reinterpret_cast<std::intptr_t>(guardianEnd);
    plain.tool = reinterpret_cast<std::intptr_t>(self);
    // The lines' bytes travel as letters of the same number on the wide command line.
    plain.offLine = QString::fromLatin1(orders.offLine).toStdString();
    plain.zeroLine = QString::fromLatin1(orders.zeroLine).toStdString();
    plain.sourceName = orders.sourceName.toStdString();
    plain.logFile = QDir::toNativeSeparators(orders.logFile).toStdString();
    plain.watchdogMs = orders.watchdogMs;
    std::wstring commandLine = quoted(wide(path));
    for (const std::string& argument : guardianArguments(plain))
        commandLine += L" " + quoted(wide(QString::fromStdString(argument)));

    PROCESS_INFORMATION started{};
    const bool created = createGuardianProcess(commandLine, {source, guardianEnd, self}, started);
    const DWORD createError = ::GetLastError();
    closeCopies();
    if (!created) {
        ::CloseHandle(toolEnd);
        return cannotStart(systemText(createError));
    }
    ::CloseHandle(started.hThread);
    process = reinterpret_cast<std::intptr_t>(started.hProcess);
    control = reinterpret_cast<std::intptr_t>(toolEnd);

    // The run may begin only once the guardian watches.
    char answer = 0;
    const QDeadlineTimer deadline(StartLimitMs);
    while (answer == 0 && !deadline.hasExpired()) {
        DWORD count = 0;
        if (!readWaiting(toolEnd, &answer, 1, count))
            break;
        if (count == 0) {
            answer = 0;
            if (::WaitForSingleObject(started.hProcess, 2) == WAIT_OBJECT_0)
                break;
        }
    }
    if (answer != guardian::Ready) {
        // A guardian that does not answer is stopped before its link closes: it must not write.
        if (::WaitForSingleObject(started.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(started.hProcess, 1);
        const QString why =
            ::WaitForSingleObject(started.hProcess, EndLimitMs) == WAIT_OBJECT_0 && answer == 0
                ? exitText(started.hProcess)
                : QStringLiteral("it did not answer");
        ::CloseHandle(toolEnd);
        control = -1;
        ::CloseHandle(started.hProcess);
        process = NoProcess;
        return cannotStart(why);
    }
    lastSignMs = nowMs();
    return true;
}

bool GuardianLink::stillWatching()
{
    if (switchedOff || process == NoProcess || control < 0)
        return false;
    char report[16];
    DWORD count = 0;
    if (!readWaiting(handleOf(control), report, sizeof report, count))
        return false; // the guardian is gone: the output would be live unguarded
    if (count > 0 && std::memchr(report, guardian::SwitchedOff, count)) {
        switchedOff = true;
        return false;
    }
    const qint64 now = nowMs();
    if (now - lastSignMs >= SignIntervalMs) {
        sendWord(handleOf(control), guardian::StillHere);
        lastSignMs = now;
    }
    return true;
}

void GuardianLink::outputIsOff()
{
    if (control >= 0)
        sendWord(handleOf(control), guardian::OutputOff);
    close(EndLimitMs);
}

void GuardianLink::close(int waitMs)
{
    if (control >= 0) {
        ::CloseHandle(handleOf(control));
        control = -1;
    }
    if (process == NoProcess)
        return;
    // Still writing Off and 0 A to a slow source: it ends on its own.
    const QDeadlineTimer deadline(waitMs);
    while (::WaitForSingleObject(handleOf(process), 2) == WAIT_TIMEOUT && !deadline.hasExpired()) {
    }
    ::CloseHandle(handleOf(process));
    process = NoProcess;
}
