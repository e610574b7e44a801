/*
 * Starts velmira-sim, exchanges text lines with it over a loopback socket and claims COM ports for
 * its links. Callers number and send requests; a reader thread pairs each line that is not an
 * event with the next number and queues the events, which a second thread hands to the handler.
 * Callers and threads share the replies, the event queue and the flags under one mutex, with one
 * condition variable to wake the waiters. start() has to succeed before a request can go out.
 * finish() ends the connection first, then releases the claims and Winsock, and also cleans up
 * after a failed start.
 */
#include "SimControlClient.h"

// Winsock before windows.h, which would otherwise bring the old Winsock's declarations.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// The program connects within its own 5 s of retries; a machine busy with parallel tests gets more.
constexpr DWORD ConnectWaitMs = 20000;
// Longer than any request takes: a hang-up waits up to 10 s for the meter's thread.
constexpr auto ReplyWait = 30s;
constexpr auto QuitWait = 10s;
constexpr auto MappingWait = 10s;
constexpr auto MappingPoll = 50ms;
constexpr int FirstPort = 10;
constexpr int LastPort = 29;
// No limit on a line's length: readReplies gathers longer lines from several chunks.
constexpr std::size_t ReadChunk = 4096;
constexpr const char EventPrefix[] = "event ";

const SOCKET NoSocket = INVALID_SOCKET;

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call only measures. As the size is passed explicitly, no terminator is counted,
    // and the result holds exactly the converted characters.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
}

// Returns the variable as UTF-8; unset and empty both give an empty string, which callers treat as
// missing.
std::string environment(const wchar_t* name)
{
    const DWORD length = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0)
        return {};
    std::wstring value(length, L'\0');
    // The measuring call counts the terminator, the filling call does not, so the resize drops it:
    // for "abc" the lengths are 4 and then 3.
    value.resize(::GetEnvironmentVariableW(name, value.data(), length));
    return narrow(value);
}

// Wine shows this machine's root as drive Z:.
std::wstring windowsPath(const std::string& unixPath)
{
    // The path must be absolute: "/tmp/sim" becomes "Z:\tmp\sim", while "tmp/sim" would give
    // "Z:tmp\sim", which is relative to the drive's current folder.
    std::wstring path = L"Z:" + wide(unixPath);
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

bool fail(int err, const std::string& message)
{
    std::fprintf(stderr, "virtual device: %s\n", message.c_str());
    std::fflush(stderr);
    // Set after the printing, which may change errno itself. The constant false lets callers
    // report and return in one statement.
    errno = err;
    return false;
}

// Splits at every single space, so "a  b" gives "a", "" and "b", and an empty text gives one empty
// field.
std::vector<std::string> splitFields(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t space = text.find(' ', start);
        // Without a further space the count is npos - start, which substr cuts to the rest of the
        // text.
        fields.push_back(text.substr(start, space - start));
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    return fields;
}

} // namespace

SimControlClient::SimControlClient() : connection(NoSocket) {}

SimControlClient::~SimControlClient()
{
    finish();
}

bool SimControlClient::start(EventHandler events)
{
    eventHandler = std::move(events);
    const std::string program = environment(L"VELMIRA_SIM");
    if (program.empty())
        return fail(ENOENT,
                    "VELMIRA_SIM names no program: set it to the Unix path of this machine's velmira-sim");
    const std::wstring programPath = windowsPath(program);
    if (::GetFileAttributesW(programPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return fail(ENOENT, program + ": no such program (VELMIRA_SIM)");

    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return fail(EIO, "Winsock did not start");
    // Noted before anything else can fail, so finish() balances WSAStartup on every later error
    // path.
    winsockStarted = true;
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // sin_port is still 0, so bind picks a free port and getsockname writes it back into address
    // for the command line. Listening before the program starts means that even a very quick
    // connect is queued.
    if (listener == INVALID_SOCKET ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Read before closesocket, which may replace the last error.
        const int error = ::WSAGetLastError();
        if (listener != INVALID_SOCKET)
            ::closesocket(listener);
        return fail(EIO, "no port on 127.0.0.1 to listen on (Winsock error " + std::to_string(error) + ")");
    }

    // Wine runs a program of this machine natively; its handles are of no use, so everything goes
    // through the connection and the program ends when it closes.
    std::wstring commandLine =
        L"\"" + programPath + L"\" --control " + std::to_wstring(ntohs(address.sin_port));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!::CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &started)) {
        const DWORD error = ::GetLastError();
        ::closesocket(listener);
        return fail(ENOENT, program + " did not start (error " + std::to_string(error) + ")");
    }
    // For a program of this machine wine gives no process handle, and what it leaves in hThread is
    // no handle of ours: closing it would close whichever handle has that number (the listener).
    if (started.hProcess) {
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
    }

    fd_set incoming;
    FD_ZERO(&incoming);
    FD_SET(listener, &incoming);
    timeval wait{ConnectWaitMs / 1000, 0};
    // Bounds the wait, as accept alone would block for good if the program never connected.
    // Winsock ignores the first argument. The result is 1 for a waiting connection, 0 on timeout
    // and negative on failure.
    const int ready = ::select(0, &incoming, nullptr, nullptr, &wait);
    const SOCKET accepted = ready == 1 ? ::accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    const int error = ::WSAGetLastError();
    ::closesocket(listener);
    if (accepted == INVALID_SOCKET && ready == 0)
        return fail(ETIMEDOUT,
                    program + " did not connect within " + std::to_string(ConnectWaitMs / 1000) + " s");
    if (accepted == INVALID_SOCKET)
        return fail(EIO,
                    program + ": its connection was not taken (Winsock error " + std::to_string(error) + ")");
    // A request and its reply are one short line each; neither may wait for more to send.
    const BOOL yes = TRUE;
    ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    // Set before the threads start and reset only after both are joined, so they can use it
    // without the mutex.
    connection = accepted;
    reader = std::thread(&SimControlClient::readReplies, this);
    eventThread = std::thread(&SimControlClient::handleEvents, this);
    return true;
}

bool SimControlClient::send(const std::string& line, bool wanted, std::uint64_t& number)
{
    std::lock_guard sending(sendMutex);
    {
        // Held only for the bookkeeping, not during the send below: the reader needs this mutex to
        // store replies while a send blocks.
        std::lock_guard lock(mutex);
        if (connection == NoSocket || connectionEnded)
            return false;
        number = requestsSent++;
        // Registered before the line goes out, so the reader already knows to drop the reply
        // however fast it comes.
        if (!wanted)
            unwanted.insert(number);
    }
    const std::string text = line + '\n';
    std::size_t sent = 0;
    while (sent < text.size()) {
        // send may take only part of the text, so the loop continues from the first unsent byte.
        const int n = ::send(connection, text.data() + sent, int(text.size() - sent), 0);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

SimControlClient::Reply SimControlClient::request(const std::string& line)
{
    Reply reply;
    std::uint64_t number = 0;
    if (!send(line, true, number)) {
        reply.error = "no connection to velmira-sim";
    } else {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, ReplyWait, [&] { return replies.count(number) > 0 || connectionEnded; });
        // Looked up even when the connection has ended: a reply that arrived just before the end
        // still counts.
        const auto found = replies.find(number);
        if (found == replies.end()) {
            // A late reply is then dropped by the reader and does not stay in the map for good.
            unwanted.insert(number);
            reply.error =
                connectionEnded ? "velmira-sim closed its connection" : "velmira-sim did not reply in time";
        } else {
            const std::string text = std::move(found->second);
            replies.erase(found);
            if (text == "ok" || text.rfind("ok ", 0) == 0) {
                reply.ok = true;
                // "ok 7 on" gives the fields "7" and "on"; a bare "ok" leaves them empty.
                if (text.size() > 3)
                    reply.fields = splitFields(text.substr(3));
            } else {
                // "error File exists" becomes "File exists", the form errnoOf compares; a reply of
                // another form is kept whole as the error.
                reply.error = text.rfind("error ", 0) == 0 ? text.substr(6) : text;
            }
        }
    }
    if (!reply.ok) {
        std::fprintf(stderr, "virtual device: %s: %s\n", line.c_str(), reply.error.c_str());
        std::fflush(stderr);
    }
    return reply;
}

void SimControlClient::post(const std::string& line)
{
    std::uint64_t number = 0;
    send(line, false, number);
}

void SimControlClient::waitForEvents()
{
    // A handler waiting here would wait for its own handlingEvent to clear, which happens only
    // after it returns.
    if (std::this_thread::get_id() == eventThread.get_id())
        return;
    std::unique_lock lock(mutex);
    // An empty queue is not enough, since the event being handled has already left it. Stopping
    // ends the wait too, because the event thread then leaves queued events unhandled.
    changed.wait(lock, [&] { return (events.empty() && !handlingEvent) || stopping; });
}

void SimControlClient::readReplies()
{
    std::string pending;
    char buffer[ReadChunk];
    for (;;) {
        const int n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        pending.append(buffer, std::size_t(n));
        // One chunk may hold several lines or end within one; the unfinished rest stays in pending
        // for the next recv.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::lock_guard lock(mutex);
            if (line.rfind(EventPrefix, 0) == 0) {
                events.push_back(line.substr(std::strlen(EventPrefix)));
            } else {
                // Replies carry no number, so their order alone identifies them: the third line
                // that is not an event answers request 2. Events must not advance this count, or
                // later replies would go to the wrong callers.
                const std::uint64_t number = repliesReceived++;
                if (unwanted.erase(number) == 0)
                    replies[number] = line;
            }
            changed.notify_all();
        }
    }
    // Reached on an orderly close, an error or our own shutdown; wakes requests that would
    // otherwise sit out their full wait.
    std::lock_guard lock(mutex);
    connectionEnded = true;
    changed.notify_all();
}

void SimControlClient::handleEvents()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stopping || !events.empty(); });
        if (stopping)
            return;
        const std::string event = std::move(events.front());
        events.pop_front();
        // Set under the same lock as the pop, so waitForEvents never sees an empty queue while
        // this event is still unhandled.
        handlingEvent = true;
        // The handler runs unlocked: it may call post() or request(), which take this mutex, and
        // the reader can go on storing their replies.
        lock.unlock();
        if (eventHandler)
            eventHandler(event);
        lock.lock();
        handlingEvent = false;
        changed.notify_all();
    }
}

bool SimControlClient::claimPort(std::string& deviceName, std::string& linkPath)
{
    const std::string folder = environment(L"VELMIRA_WINE_PORTS");
    if (folder.empty())
        return fail(ENOENT,
                    "VELMIRA_WINE_PORTS names no folder: set it to the Unix path the prefix's COM10..COM29 "
                    "are mapped into");
    // The path goes to the program as one field of a request line.
    if (folder.find(' ') != std::string::npos)
        return fail(EINVAL, "VELMIRA_WINE_PORTS: a folder without spaces, please: " + folder);
    for (int number = FirstPort; number <= LastPort; ++number) {
        const std::string link = folder + "/com" + std::to_string(number);
        // Held open without sharing: another test program's opening fails until this one lets go
        // or ends, however it ends.
        const HANDLE claim = ::CreateFileW(windowsPath(link + ".claim").c_str(), GENERIC_READ | GENERIC_WRITE,
                                           0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (claim == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            // Taken, by another program or by an earlier claim of this client, so the next number
            // is tried. Other errors, such as a missing folder, would meet every number and end
            // the search.
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
                continue;
            return fail(ENOENT,
                        folder + ": no claim can be placed there (error " + std::to_string(error) + ")");
        }
        // Kept even if the mapping never appears; finish() closes it.
        claims.push_back(claim);
        deviceName = "\\\\.\\COM" + std::to_string(number);
        linkPath = link;
        return waitForMapping(number);
    }
    return fail(EBUSY, "COM" + std::to_string(FirstPort) + "..COM" + std::to_string(LastPort) +
                           " are all claimed by other test programs");
}

bool SimControlClient::waitForMapping(int number)
{
    // The prefix's mapping is put in place by wine's mount manager as the first program of the
    // prefix starts; a test that raced it would find its port "not there".
    const std::wstring port = L"COM" + std::to_wstring(number);
    const auto giveUp = std::chrono::steady_clock::now() + MappingWait;
    wchar_t target[MAX_PATH];
    // QueryDosDeviceW returns 0 while the name is unknown. The mapping is looked up at least once,
    // then every 50 ms for up to 10 s.
    while (::QueryDosDeviceW(port.c_str(), target, MAX_PATH) == 0) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return fail(ENOENT, narrow(port) + " is not mapped in this wine prefix: make the prefix with "
                                               "scripts/windows/make-prefix.sh");
        std::this_thread::sleep_for(MappingPoll);
    }
    return true;
}

// Must not run on the event thread, which cannot join itself.
void SimControlClient::endConnection()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    // Joined while the connection and the reader still work, so a handler in the middle of a
    // request can get its reply and return.
    if (eventThread.joinable())
        eventThread.join();
    // Makes the reader's blocked recv return. The socket is closed only after the join, so the
    // reader never uses a handle that is already closed.
    if (connection != NoSocket)
        ::shutdown(connection, SD_BOTH);
    if (reader.joinable())
        reader.join();
    if (connection != NoSocket)
        ::closesocket(connection);
    connection = NoSocket;
}

// May be called again, as the destructor does: each step leaves its member reset, so a second call
// finds nothing to do.
void SimControlClient::finish()
{
    if (connection != NoSocket) {
        if (request("quit").ok) {
            std::unique_lock lock(mutex);
            // The reader sets connectionEnded when the program closes its side. If that takes too
            // long, the message is printed and the connection is ended from here.
            if (!changed.wait_for(lock, QuitWait, [&] { return connectionEnded; }))
                std::fprintf(stderr, "virtual device: velmira-sim did not end within its time\n");
        }
        endConnection();
    }
    // The program removed its links before it closed the connection: the ports are free again.
    for (void* claim : claims)
        ::CloseHandle(claim);
    claims.clear();
    if (winsockStarted)
        ::WSACleanup();
    winsockStarted = false;
}

int SimControlClient::errnoOf(const std::string& error)
{
    // The texts of glibc's strerror for the failures a line or a listening port can meet.
    static const std::pair<const char*, int> known[] = {
        {"No such file or directory", ENOENT},
        {"Permission denied", EACCES},
        {"File exists", EEXIST},
        {"Not a directory", ENOTDIR},
        {"Is a directory", EISDIR},
        {"Read-only file system", EROFS},
        {"Address already in use", EADDRINUSE},
        {"Too many open files", EMFILE},
        {"No space left on device", ENOSPC},
        {"Invalid argument", EINVAL},
    };
    // Compares whole texts, not numbers, because errno values differ between Linux and Windows.
    // Any other text, an empty one included, gives EIO.
    for (const auto& [text, value] : known) {
        if (error == text)
            return value;
    }
    return EIO;
}
