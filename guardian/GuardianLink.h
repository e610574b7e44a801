#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The tool's side of velmira-guardian, the small process that switches a live reference source off
// when the tool cannot: started before a run first sets a current, handed a duplicate of the
// source's connection and the source's own Off and 0 A lines. One implementation per platform.
//
// While the tool lives only the tool writes to the source. Its word "off" after its own switch-off
// ends the guardian without a write; the tool ending without that word (killed, crashed) or giving
// no sign for longer than the watchdog time makes the guardian switch the output off itself.
class GuardianLink
{
public:
    struct Orders
    {
        // The connection's native handle (SourceTransport::nativeHandle()).
        std::intptr_t source = -1;
        QByteArray offLine;
        QByteArray zeroLine;
        QString sourceName;
        // Where the guardian appends what it did; shown by the tool's next start.
        QString logFile;
        int watchdogMs = 0;
    };

    GuardianLink() = default;
    // Without the word the guardian switches the output off: the safe side for every way out.
    ~GuardianLink();
    GuardianLink(const GuardianLink&) = delete;
    GuardianLink& operator=(const GuardianLink&) = delete;

    // The guardian's executable: beside the running program, unless set (tests run the windows
    // from their own folders).
    static QString program();
    static void setProgram(const QString& path);

    // Starts the guardian and waits until it watches; false with the reason (in the technician's
    // terms) when it cannot be started. Nothing is sent to the source either way.
    bool start(const Orders& orders, QString& error);
    bool watching() const { return process != NoProcess; }
    // A sign of life for the watchdog; false once the guardian switched the output off or is gone.
    bool stillWatching();
    // True after stillWatching() found the output switched off by the guardian.
    bool switchedOffByGuardian() const { return switchedOff; }
    // The tool switched the output off itself: the guardian ends without a write and lets go of
    // its duplicate of the connection before this returns (a serial port must be free again).
    void outputIsOff();

private:
    static constexpr std::intptr_t NoProcess = -1;
    // The guardian answers within milliseconds; this allows for a loaded machine.
    static constexpr int StartLimitMs = 5000;
    // The guardian's write of Off and 0 A after a link closed without the word.
    static constexpr int EndLimitMs = 3000;
    // Signs of life go out at most this often: the watchdog waits seconds, the run's waits pass in
    // ten milliseconds.
    static constexpr qint64 SignIntervalMs = 100;
    static qint64 nowMs();
    // The guardian's file name beside the program, as this system names programs.
    static QString programFileName();
    static QString cannotStartText(const QString& path, const QString& why);
    // Closes the link; the guardian is waited for at most waitMs, and reaped if it ended.
    void close(int waitMs);

    std::intptr_t process = NoProcess;
    std::intptr_t control = -1;
    bool switchedOff = false;
    qint64 lastSignMs = 0;
};
