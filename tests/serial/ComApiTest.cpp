/*
 * Exercises the serial port calls on a pseudo-terminal whose far end is held by a simulated meter,
 * so line settings, timeouts, waits and failures can be checked without hardware. The fixture
 * starts the meter before each test; the test then opens the slave path and works both ends, the
 * port through the handle and the meter through the device object. Bytes from the meter arrive
 * from outside the test's own thread of control, so tests wait on the input queue before they
 * count on them. Failures come back as false or an invalid handle, with the cause in comLastError.
 * The last two tests need no meter.
 */
#include "ComApi.h"
#include "VirtualDevice.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

using namespace meter;

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBaud = 19200;
// More than any reply here, so such a read ends on the 100 ms interval and not on its count. At 1
// ms per byte its total limit is about 10 s, too long to be what ends it.
constexpr std::uint32_t kChunk = 10000;

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char may hold.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The layer against a virtual meter on a pseudo-terminal, configured as the link configures it.
class ComApiTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on a meter that
    // is not there.
    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        device.start();
    }

    void TearDown() override
    {
        // Opened handles are above zero, so a test that opened nothing, or whose open failed,
        // closes nothing. A test that closes its handle itself must store a new one here, or this
        // would close the old one twice.
        if (handle > 0)
            comClose(handle);
    }

    // An ASSERT that fails in here returns to the test, which then carries on with whatever handle
    // it has.
    void openConfigured()
    {
        handle = comCreateFile(device.slavePath());
        ASSERT_GT(handle, 0) << comSystemText(comLastError());
        // The settings are read first and only some fields changed, so the rest go back as the
        // port reported them.
        ComLineSettings line;
        ASSERT_TRUE(comGetState(handle, line));
        line.BaudRate = kBaud;
        line.ByteSize = 8;
        line.Parity = NoParity;
        line.StopBits = OneStopBit;
        ASSERT_TRUE(comSetState(handle, line));
        ComTimeouts timeouts;
        ASSERT_TRUE(comGetTimeouts(handle, timeouts));
        // A read ends after a gap of 100 ms between bytes; the multiplier adds 1 ms to its total
        // limit for each byte asked for.
        timeouts.ReadIntervalTimeout = 100;
        timeouts.ReadTotalTimeoutMultiplier = 1;
        ASSERT_TRUE(comSetTimeouts(handle, timeouts));
    }

    // Bytes that the device sent are visible once the input queue reports them all.
    std::uint32_t waitForInQueue(std::uint32_t count)
    {
        ComStatus status;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (comClearError(handle, status) && status.InQueue >= count)
                break;
            std::this_thread::sleep_for(5ms);
        }
        // After the 5 s limit this is simply the last count seen, so the caller must compare it
        // and a failed check shows how much arrived.
        return status.InQueue;
    }

    // The result is cut to the bytes really received. A timeout must count as success in comRead,
    // so an empty vector means silence, not an error.
    std::vector<std::uint8_t> Read(std::uint32_t count)
    {
        std::vector<std::uint8_t> bytes(count);
        std::uint32_t got = 0;
        EXPECT_TRUE(comRead(handle, bytes.data(), count, got)) << comSystemText(comLastError());
        bytes.resize(got);
        return bytes;
    }

    void sendStatusRequest()
    {
        const std::uint8_t frame[5] = {CmdStatus, 0, 0, 0, 0};
        std::uint32_t written = 0;
        ASSERT_TRUE(comWrite(handle, frame, sizeof frame, written));
        ASSERT_EQ(written, sizeof frame);
    }

    // gtest builds a new fixture for each test, so line settings, reply faults and a hang-up do
    // not carry over to the next one.
    VirtualDevice device;
    PortHandle handle = NoPortHandle;
};

TEST_F(ComApiTest, MissingDeviceGivesInvalidHandleAndNotFoundText)
{
    EXPECT_EQ(comCreateFile("/dev/velmira-no-such-port"), InvalidPortHandle);
    EXPECT_EQ(comLastError(), ENOENT);
    EXPECT_EQ(comSystemText(comLastError()), "No such file or directory");
}

TEST_F(ComApiTest, UpperCasedPseudoTerminalPathOpens)
{
    // A path such as /dev/pts/3 becomes /DEV/PTS/3, which does not exist on a case-sensitive file
    // system. The open succeeds only if the real name is found from it.
    handle = comCreateFile(upper(device.slavePath()));
    EXPECT_GT(handle, 0) << comSystemText(comLastError());
}

TEST_F(ComApiTest, PortHeldByAnotherOpeningIsBusyUntilClosed)
{
    openConfigured();
    // The result is not stored, so the handle still names the first opening and can be closed
    // below.
    EXPECT_EQ(comCreateFile(device.slavePath()), InvalidPortHandle);
    EXPECT_EQ(comSystemText(comLastError()), "Device or resource busy");

    ASSERT_TRUE(comClose(handle));
    handle = comCreateFile(device.slavePath());
    EXPECT_GT(handle, 0) << comSystemText(comLastError());
}

TEST_F(ComApiTest, HandleIsNeverZeroWhenStandardInputIsClosed)
{
    // open() hands out the lowest free descriptor, which is 0 once standard input is closed. The
    // duplicate lets the test put standard input back afterwards.
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ::close(STDIN_FILENO);
    handle = comCreateFile(device.slavePath());
    // This must be asked before dup2 fills descriptor 0 again. F_GETFD fails on a closed
    // descriptor, so true means that the open did not leave 0 occupied.
    const bool zeroStillFree = ::fcntl(STDIN_FILENO, F_GETFD) < 0;
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    EXPECT_GT(handle, 0);
    EXPECT_TRUE(zeroStillFree);
}

TEST_F(ComApiTest, CallsOnNoPortOrInvalidHandleFailWithBadDescriptor)
{
    for (PortHandle bad : {NoPortHandle, InvalidPortHandle}) {
        ComLineSettings line;
        ComTimeouts timeouts;
        ComStatus status;
        std::uint8_t byte = 0;
        std::uint32_t count = 0;
        // The initialisers run from left to right, so comClose comes last and the EBADF check
        // after the loop speaks for that call alone.
        const bool results[] = {
            comGetState(bad, line),
            comSetState(bad, line),
            comEscape(bad, ComEscapeCode::ClrRts),
            comGetTimeouts(bad, timeouts),
            comSetTimeouts(bad, timeouts),
            comSetMask(bad, EvReceivedChar),
            comClearError(bad, status),
            comRead(bad, &byte, 1, count),
            comWrite(bad, &byte, 1, count),
            comClose(bad),
        };
        for (bool ok : results)
            EXPECT_FALSE(ok);
        EXPECT_EQ(comLastError(), EBADF);
    }
}

TEST_F(ComApiTest, LineSettingsSeenFromTheDevice)
{
    // Start from a cooked, slow 7E2 line with hardware flow control, so every change is visible.
    termios cooked{};
    ASSERT_TRUE(device.lineSettings(cooked));
    // Each of these would spoil binary frames: ICRNL turns 0x0D into 0x0A, IXON swallows 0x11 and
    // 0x13, ONLCR puts 0x0D before each 0x0A, and ICANON holds bytes back until a line ends.
    cooked.c_iflag |= ICRNL | IXON | INLCR;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    cooked.c_cflag = (cooked.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    cfsetspeed(&cooked, B9600);
    // On Linux, setting the master of a pseudo-terminal changes the settings of the slave side,
    // which the port then finds when it opens.
    ASSERT_EQ(::tcsetattr(device.masterFd(), TCSANOW, &cooked), 0);

    openConfigured();

    termios seen{};
    ASSERT_TRUE(device.lineSettings(seen));
    EXPECT_EQ(cfgetospeed(&seen), B19200);
    EXPECT_EQ(cfgetispeed(&seen), B19200);
    EXPECT_EQ(seen.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(seen.c_cflag & PARENB);
    EXPECT_FALSE(seen.c_cflag & CSTOPB);
    EXPECT_TRUE(seen.c_cflag & CREAD);
    EXPECT_FALSE(seen.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(seen.c_oflag & OPOST);
    EXPECT_FALSE(seen.c_iflag & (ICRNL | INLCR | IXON));
    // Hardware flow control belongs to the port's own configuration and is kept.
    EXPECT_TRUE(seen.c_cflag & CRTSCTS);

    ComLineSettings line;
    ASSERT_TRUE(comGetState(handle, line));
    EXPECT_EQ(line.BaudRate, kBaud);
    EXPECT_EQ(line.ByteSize, 8);
    EXPECT_EQ(line.Parity, NoParity);
    EXPECT_EQ(line.StopBits, OneStopBit);
}

TEST_F(ComApiTest, UnsupportedLineSettingsFailWithInvalidArgument)
{
    openConfigured();
    ComLineSettings good;
    ASSERT_TRUE(comGetState(handle, good));
    // Every case is a copy of accepted settings with one field changed, so a refusal can only be
    // due to that field.
    auto with = [&good](auto change) {
        ComLineSettings line = good;
        change(line);
        return line;
    };
    // 14400 and 123456 are plausible numbers without a termios speed constant. StopBits is a code
    // and not a count: OneStopBit is accepted, the value 1 is not.
    const ComLineSettings bad[] = {
        with([](ComLineSettings& l) { l.BaudRate = 0; }), // would hang the line up
        with([](ComLineSettings& l) { l.BaudRate = 14400; }),
        with([](ComLineSettings& l) { l.BaudRate = 123456; }),
        with([](ComLineSettings& l) { l.ByteSize = 9; }),
        with([](ComLineSettings& l) { l.Parity = 3; }),
        with([](ComLineSettings& l) { l.StopBits = 1; }),
    };
    for (const auto& line : bad) {
        EXPECT_FALSE(comSetState(handle, line)) << line.BaudRate;
        EXPECT_EQ(comSystemText(comLastError()), "Invalid argument");
    }
    // Refused settings must leave the line as it was, so the speed is still the one from
    // openConfigured.
    termios seen{};
    ASSERT_TRUE(device.lineSettings(seen));
    EXPECT_EQ(cfgetospeed(&seen), B19200);
}

TEST_F(ComApiTest, ReadReturnsOnceTheRequestedBytesHaveArrived)
{
    openConfigured();
    device.sendUnsolicited({1, 2, 3, 4, 5, 6, 7, 8});
    // With all eight bytes queued, the first read is met at once by its count of five, and the
    // second takes the remaining three and ends on the interval.
    ASSERT_EQ(waitForInQueue(8), 8u);
    EXPECT_EQ(Read(5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Read(kChunk), (std::vector<std::uint8_t>{6, 7, 8}));
}

TEST_F(ComApiTest, ReadEndsOneIntervalAfterTheLastByte)
{
    openConfigured();
    // A reply split by a gap well inside the 100 ms interval reads as one burst ...
    device.setFault(ReplyFault::Split, 20);
    sendStatusRequest();
    ASSERT_GT(waitForInQueue(1), 0u);
    EXPECT_EQ(Read(kChunk).size(), StatusReplyLength);

    // ... and one split by a gap well beyond it as two.
    device.setFault(ReplyFault::Split, 400);
    sendStatusRequest();
    ASSERT_GT(waitForInQueue(1), 0u);
    // The halves are unequal: a reply of 23 bytes splits into 11 and 12, hence the subtraction for
    // the second part.
    EXPECT_EQ(Read(kChunk).size(), StatusReplyLength / 2);
    ASSERT_GT(waitForInQueue(1), 0u);
    EXPECT_EQ(Read(kChunk).size(), StatusReplyLength - StatusReplyLength / 2);
}

TEST_F(ComApiTest, ReadOfSilentLineEndsAfterTheTotalTimeout)
{
    openConfigured();
    // 20 bytes at 1 ms each: the read gives up with nothing and no error.
    EXPECT_TRUE(Read(20).empty());
}

TEST_F(ComApiTest, WrittenFrameReachesTheDevice)
{
    openConfigured();
    sendStatusRequest();
    // A finished write only means that the system took the bytes, so the test waits until the
    // meter has collected the whole frame.
    ASSERT_TRUE(device.waitForFrames(1, 5s));
    EXPECT_EQ(device.frames().front(), (SimFrame{CmdStatus, 0, 0, 0, 0}));
}

TEST_F(ComApiTest, StatusCountsWaitingBytesAndFailsOnceTheDeviceHangsUp)
{
    openConfigured();
    device.sendUnsolicited({9, 8, 7, 6, 5, 4, 3});
    EXPECT_EQ(waitForInQueue(7), 7u);

    device.hangUp();
    ComStatus status;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The hang-up may take a moment to show at this end, so the status is polled until it fails.
    // The check after the loop asks again, so the failure must also last.
    while (comClearError(handle, status) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(comClearError(handle, status));
    EXPECT_EQ(comLastError(), EIO);

    const std::uint8_t frame[5] = {CmdStatus, 0, 0, 0, 0};
    std::uint32_t written = 0;
    EXPECT_FALSE(comWrite(handle, frame, sizeof frame, written));
}

// The receive thread sleeps in this wait while the port is silent; each way out must be told apart.
TEST_F(ComApiTest, WaitForInputEndsOnBytesWakeOrHangUp)
{
    openConfigured();
    const WakeEvent wake = comCreateWakeEvent();
    ASSERT_NE(wake, NoWakeEvent);
    EXPECT_EQ(comWaitForInput(handle, wake, 30), ComWaitResult::Timeout);

    // Raised from another thread while the wait has no limit; taken back, so the next wait sleeps.
    std::thread stopper([wake] {
        std::this_thread::sleep_for(50ms);
        comSetWakeEvent(wake);
    });
    // With no limit, a lost wake would hang the test here instead of failing it.
    EXPECT_EQ(comWaitForInput(handle, wake, -1), ComWaitResult::Woken);
    // Destroying a thread that is still joinable ends the program, so no ASSERT may stand between
    // its start and this join.
    stopper.join();
    EXPECT_EQ(comWaitForInput(handle, wake, 30), ComWaitResult::Timeout);

    device.sendUnsolicited({1, 2, 3});
    EXPECT_EQ(comWaitForInput(handle, wake, 5000), ComWaitResult::Input);
    // Input promises only that something has arrived, so all three bytes are awaited before the
    // queue is emptied.
    ASSERT_EQ(waitForInQueue(3), 3u);
    EXPECT_EQ(Read(kChunk).size(), 3u);
    // The wait also works without a wake event, and the drained queue makes it time out.
    EXPECT_EQ(comWaitForInput(handle, NoWakeEvent, 30), ComWaitResult::Timeout);

    // A dead line stays ready: every wait returns at once and says so.
    device.hangUp();
    EXPECT_EQ(comWaitForInput(handle, wake, 5000), ComWaitResult::Line);
    EXPECT_EQ(comWaitForInput(handle, wake, -1), ComWaitResult::Line);
    // Closed only after the thread that raises it has been joined and the last wait is over.
    comCloseWakeEvent(wake);
}

// Only the end of the text is cut, and blanks, controls and full stops may be mixed there. The dot
// inside "v1.0" stays, and text made of nothing else becomes empty.
TEST(ComSystemTextTest, DropsTrailingBlanksControlsAndFullStops)
{
    EXPECT_EQ(trimSystemText("Access is denied.\r\n"), "Access is denied");
    EXPECT_EQ(trimSystemText("The handle is invalid. . \t"), "The handle is invalid");
    EXPECT_EQ(trimSystemText("v1.0 ready"), "v1.0 ready");
    EXPECT_EQ(trimSystemText(". \r"), "");
    EXPECT_EQ(comSystemText(ENOENT), "No such file or directory");
}

TEST(ComCreateFileTest, RegularFileOpensButHasNoLineSettings)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Opening does not require a terminal; the difference shows only when line settings are asked
    // for, which gives the text of ENOTTY.
    PortHandle handle = comCreateFile(file.fileName().toStdString());
    ASSERT_GT(handle, 0);
    ComLineSettings line;
    EXPECT_FALSE(comGetState(handle, line));
    EXPECT_EQ(comSystemText(comLastError()), "Inappropriate ioctl for device");
    EXPECT_TRUE(comClose(handle));
}

} // namespace
