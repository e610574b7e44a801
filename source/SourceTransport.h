#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cstdint>
#include <functional>

// The line connection to a reference source: a serial port of our own layer or a TCP socket. Lines
// go out with LF; a received line ends at LF (a CR before it is dropped). Every wait handles the
// windows' events, so the technician can cancel and the progress stays drawn.
class SourceTransport
{
public:
    enum class ReadOutcome { Line, Timeout, Aborted, Failed };
    struct ReadResult
    {
        ReadOutcome outcome = ReadOutcome::Failed;
        QByteArray line;
        QString error; // for Failed
    };

    // A reply line longer than this is no answer of the dialect: the command ends with "reply too long"
    // instead of the tool gathering megabytes while the technician waits.
    static constexpr qsizetype MaxReplyLength = 4096;

    virtual ~SourceTransport() = default;

    // False with the reason (in the technician's terms: what to check) when it cannot be opened.
    virtual bool open(QString& error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The system's own handle of the open connection (a descriptor here), -1 when closed: the
    // guardian gets a duplicate to switch the output off should the tool end mid-run.
    virtual std::intptr_t nativeHandle() const = 0;
    // Sends text and LF; false with the reason when the bytes could not go out.
    virtual bool writeLine(const QByteArray& text, QString& error) = 0;
    // Waits for one line until the deadline; abort is asked between passes.
    ReadResult readLine(QDeadlineTimer deadline, const std::function<bool()>& abort);
    // Throws away what arrived and was never asked for (a late answer to an earlier query).
    void discardInput();

protected:
    enum class Wait { Input, Nothing, Failed };
    // Waits at most ms for bytes and appends what arrived to pending.
    virtual Wait receive(int ms, QString& error) = 0;

    QByteArray pending;
};
