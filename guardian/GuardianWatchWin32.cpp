#include "GuardianProtocol.h"
#include "GuardianWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

// winsock2.h must come before windows.h, and windows.h before the rest of the system's headers.
#include <winsock2.h>

#include <windows.h>

#include <shellapi.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A source that takes no data (flow control held, a full socket) must not hold the 0 A back long.
constexpr milliseconds WriteLimit{2000};
// Between two looks at the control pipe: a wait on the tool's process handle, which ends at once
// when the tool does.
constexpr DWORD WatchPassMs = 20;
// What the system grants a console process after a logoff or shutdown event before it ends it:
// the watch uses it to see the tool's word or its end and to switch off if need be.
constexpr DWORD SessionEndGraceMs = 4500;

DWORD millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return DWORD(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(std::max(length, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

std::string utf8(const wchar_t* text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string result(std::size_t(length - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    return result;
}

HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

// The tool hands over either its serial port's handle or its TCP socket.
bool isSocket(std::intptr_t source)
{
    int type = 0;
    int length = sizeof type;
    return ::getsockopt(SOCKET(source), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0;
}

bool writeToSocket(SOCKET socket, const std::string& bytes)
{
    std::size_t sent = 0;
    const Clock::time_point deadline = Clock::now() + WriteLimit;
    while (sent < bytes.size()) {
        const int n = ::send(socket, bytes.data() + sent, int(bytes.size() - sent), 0);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        const DWORD left = millisecondsUntil(deadline);
        if (left == 0)
            return false;
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket, &writable);
        timeval limit{long(left / 1000), long((left % 1000) * 1000)};
        ::select(0, nullptr, &writable, nullptr, &limit);
    }
    return true;
}

bool writeToPort(HANDLE port, const std::string& bytes)
{
    // The tool's timeouts may let a write wait for ever on a line held by flow control.
    COMMTIMEOUTS timeouts{};
    if (::GetCommTimeouts(port, &timeouts)) {
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = DWORD(WriteLimit.count());
        ::SetCommTimeouts(port, &timeouts);
    }
    DWORD written = 0;
    return ::WriteFile(port, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
}

// A line of the source's dialect came as text (UTF-8 here): each letter is one byte of it.
std::string lineBytes(const std::string& text)
{
    std::string bytes;
    for (const wchar_t letter : wide(text))
        bytes.push_back(char(letter < 256 ? letter : '?'));
    return bytes;
}

bool writeLine(std::intptr_t source, const std::string& line)
{
    const std::string bytes = lineBytes(line) + '\n';
    if (isSocket(source))
        return writeToSocket(SOCKET(source), bytes);
    return writeToPort(handleOf(source), bytes);
}

std::string localStamp()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char stamp[32] = {};
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return stamp;
}

void appendToLog(const std::string& file, const std::string& line)
{
    if (file.empty())
        return;
    const HANDLE log = ::CreateFileW(wide(file).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    const std::string bytes = line + "\r\n";
    DWORD written = 0;
    ::WriteFile(log, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    ::CloseHandle(log);
}

void switchOff(const GuardianOrders& orders, GuardianReason reason)
{
    // Both go out even when the first fails: one of them may still reach the instrument.
    const bool off = writeLine(orders.source, orders.offLine);
    const bool zero = writeLine(orders.source, orders.zeroLine);
    appendToLog(orders.logFile, guardianLogLine(localStamp(), reason, orders, off, zero));
}

void closeSource(std::intptr_t source)
{
    if (isSocket(source))
        ::closesocket(SOCKET(source));
    else
        ::CloseHandle(handleOf(source));
}

// After the tool's end the guardian holds the last reference to the connection.
void releaseSourceOfAnEndedTool(std::intptr_t source)
{
    if (isSocket(source)) {
        // Unread input (a reply the tool never read) would make closing reset the connection, and a
        // reset may drop the Off still on its way.
        u_long nonBlocking = 1;
        ::ioctlsocket(SOCKET(source), FIONBIO, &nonBlocking);
        char scrap[4096];
        while (::recv(SOCKET(source), scrap, sizeof scrap, 0) > 0) {
        }
        ::shutdown(SOCKET(source), SD_SEND);
    }
    closeSource(source);
}

void tellTheTool(HANDLE control, char byte)
{
    DWORD written = 0;
    ::WriteFile(control, &byte, 1, &written, nullptr);
}

// Ctrl+C and Ctrl+Break are the tool's affair; a logoff or shutdown ends this process once the
// handler returns, so the handler holds it while the watch sees the tool through.
BOOL WINAPI holdOnSessionEnd(DWORD event)
{
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(SessionEndGraceMs);
    return TRUE;
}

} // namespace

std::vector<std::string> guardianCommandLine(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wideArguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wideArguments)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8(wideArguments[i]));
    ::LocalFree(wideArguments);
    return arguments;
}

void detachFromTheTool()
{
    ::SetConsoleCtrlHandler(holdOnSessionEnd, TRUE);
    // No box of the system's may wait for a click while the output could be live.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Holds no folder of the tool's open (an uninstall must be able to remove it).
    wchar_t system[MAX_PATH] = {};
    if (::GetSystemDirectoryW(system, MAX_PATH) > 0)
        ::SetCurrentDirectoryW(system);
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
}

int watchOverOutput(const GuardianOrders& orders)
{
    const HANDLE control = handleOf(orders.control);
    const HANDLE tool = orders.tool >= 0 ? handleOf(orders.tool) : nullptr;
    const milliseconds watchdog{orders.watchdogMs};
    tellTheTool(control, guardian::Ready);
    Clock::time_point deadline = Clock::now() + watchdog;
    for (;;) {
        bool toolEnded =
            tool &&
            ::WaitForSingleObject(tool, std::min(WatchPassMs, millisecondsUntil(deadline))) == WAIT_OBJECT_0;
        if (!tool)
            ::Sleep(std::min(WatchPassMs, millisecondsUntil(deadline)));
        // The pipe first: a word written just before the tool ended still counts.
        DWORD waiting = 0;
        if (!::PeekNamedPipe(control, nullptr, 0, nullptr, &waiting, nullptr)) {
            toolEnded = true;
            waiting = 0;
        }
        if (waiting > 0) {
            char bytes[256];
            DWORD n = 0;
            if (::ReadFile(control, bytes, std::min<DWORD>(waiting, sizeof bytes), &n, nullptr) && n > 0) {
                if (std::memchr(bytes, guardian::OutputOff, n)) {
                    // The tool switched off itself and closes the port next: it must find it free.
                    closeSource(orders.source);
                    return 0;
                }
                deadline = Clock::now() + watchdog;
            }
        }
        if (toolEnded) {
            switchOff(orders, GuardianReason::ToolEnded);
            releaseSourceOfAnEndedTool(orders.source);
            return 0;
        }
        if (Clock::now() >= deadline) {
            switchOff(orders, GuardianReason::ToolStalled);
            // The tool still holds the connection and its port: it switches off again on its way out.
            closeSource(orders.source);
            tellTheTool(control, guardian::SwitchedOff);
            return 0;
        }
    }
}
