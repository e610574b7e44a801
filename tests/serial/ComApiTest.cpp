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
constexpr std::uint32_t kChunk = 10000;

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The layer against a virtual meter on a pseudo-terminal, configured as the link configures it.
class ComApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.IsValid());
        device.Start();
    }

    void TearDown() override
    {
        if (handle > 0)
            ComClose(handle);
    }

    void OpenConfigured()
    {
        handle = ComCreateFile(device.SlavePath());
        ASSERT_GT(handle, 0) << ComSystemText(ComLastError());
        ComLineSettings line;
        ASSERT_TRUE(ComGetState(handle, line));
        line.BaudRate = kBaud;
        line.ByteSize = 8;
        line.Parity = NoParity;
        line.StopBits = OneStopBit;
        ASSERT_TRUE(ComSetState(handle, line));
        ComTimeouts timeouts;
        ASSERT_TRUE(ComGetTimeouts(handle, timeouts));
        timeouts.ReadIntervalTimeout = 100;
        timeouts.ReadTotalTimeoutMultiplier = 1;
        ASSERT_TRUE(ComSetTimeouts(handle, timeouts));
    }

    // Bytes that the device sent are visible once the input queue reports them all.
    std::uint32_t WaitForInQueue(std::uint32_t count)
    {
        ComStatus status;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ComClearError(handle, status) && status.InQueue >= count)
                break;
            std::this_thread::sleep_for(5ms);
        }
        return status.InQueue;
    }

    std::vector<std::uint8_t> Read(std::uint32_t count)
    {
        std::vector<std::uint8_t> bytes(count);
        std::uint32_t got = 0;
        EXPECT_TRUE(ComRead(handle, bytes.data(), count, got)) << ComSystemText(ComLastError());
        bytes.resize(got);
        return bytes;
    }

    void SendStatusRequest()
    {
        const std::uint8_t frame[5] = {CmdStatus, 0, 0, 0, 0};
        std::uint32_t written = 0;
        ASSERT_TRUE(ComWrite(handle, frame, sizeof frame, written));
        ASSERT_EQ(written, sizeof frame);
    }

    VirtualDevice device;
    PortHandle handle = NoPortHandle;
};

TEST_F(ComApiTest, MissingDeviceGivesInvalidHandleAndNotFoundText)
{
    EXPECT_EQ(ComCreateFile("/dev/velmira-no-such-port"), InvalidPortHandle);
    EXPECT_EQ(ComLastError(), ENOENT);
    EXPECT_EQ(ComSystemText(ComLastError()), "No such file or directory");
}

TEST_F(ComApiTest, UpperCasedPseudoTerminalPathOpens)
{
    handle = ComCreateFile(Upper(device.SlavePath()));
    EXPECT_GT(handle, 0) << ComSystemText(ComLastError());
}

TEST_F(ComApiTest, PortHeldByAnotherOpeningIsBusyUntilClosed)
{
    OpenConfigured();
    EXPECT_EQ(ComCreateFile(device.SlavePath()), InvalidPortHandle);
    EXPECT_EQ(ComSystemText(ComLastError()), "Device or resource busy");

    ASSERT_TRUE(ComClose(handle));
    handle = ComCreateFile(device.SlavePath());
    EXPECT_GT(handle, 0) << ComSystemText(ComLastError());
}

TEST_F(ComApiTest, HandleIsNeverZeroWhenStandardInputIsClosed)
{
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ::close(STDIN_FILENO);
    handle = ComCreateFile(device.SlavePath());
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
        const bool results[] = {
            ComGetState(bad, line),
            ComSetState(bad, line),
            ComEscape(bad, ComEscapeCode::ClrRts),
            ComGetTimeouts(bad, timeouts),
            ComSetTimeouts(bad, timeouts),
            ComSetMask(bad, EvRxChar),
            ComClearError(bad, status),
            ComRead(bad, &byte, 1, count),
            ComWrite(bad, &byte, 1, count),
            ComClose(bad),
        };
        for (bool ok : results)
            EXPECT_FALSE(ok);
        EXPECT_EQ(ComLastError(), EBADF);
    }
}

TEST_F(ComApiTest, LineSettingsSeenFromTheDevice)
{
    // Start from a cooked, slow 7E2 line with hardware flow control, so every change is visible.
    termios cooked{};
    ASSERT_TRUE(device.LineSettings(cooked));
    cooked.c_iflag |= ICRNL | IXON | INLCR;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    cooked.c_cflag = (cooked.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    cfsetspeed(&cooked, B9600);
    ASSERT_EQ(::tcsetattr(device.MasterFd(), TCSANOW, &cooked), 0);

    OpenConfigured();

    termios seen{};
    ASSERT_TRUE(device.LineSettings(seen));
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
    ASSERT_TRUE(ComGetState(handle, line));
    EXPECT_EQ(line.BaudRate, kBaud);
    EXPECT_EQ(line.ByteSize, 8);
    EXPECT_EQ(line.Parity, NoParity);
    EXPECT_EQ(line.StopBits, OneStopBit);
}

TEST_F(ComApiTest, UnsupportedLineSettingsFailWithInvalidArgument)
{
    OpenConfigured();
    ComLineSettings good;
    ASSERT_TRUE(ComGetState(handle, good));
    auto with = [&good](auto change) {
        ComLineSettings line = good;
        change(line);
        return line;
    };
    const ComLineSettings bad[] = {
        with([](ComLineSettings& l) { l.BaudRate = 0; }), // would hang the line up
        with([](ComLineSettings& l) { l.BaudRate = 14400; }),
        with([](ComLineSettings& l) { l.BaudRate = 123456; }),
        with([](ComLineSettings& l) { l.ByteSize = 9; }),
        with([](ComLineSettings& l) { l.Parity = 3; }),
        with([](ComLineSettings& l) { l.StopBits = 1; }),
    };
    for (const auto& line : bad) {
        EXPECT_FALSE(ComSetState(handle, line)) << line.BaudRate;
        EXPECT_EQ(ComSystemText(ComLastError()), "Invalid argument");
    }
    termios seen{};
    ASSERT_TRUE(device.LineSettings(seen));
    EXPECT_EQ(cfgetospeed(&seen), B19200);
}

TEST_F(ComApiTest, ReadReturnsOnceTheRequestedBytesHaveArrived)
{
    OpenConfigured();
    device.SendUnsolicited({1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(WaitForInQueue(8), 8u);
    EXPECT_EQ(Read(5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Read(kChunk), (std::vector<std::uint8_t>{6, 7, 8}));
}

TEST_F(ComApiTest, ReadEndsOneIntervalAfterTheLastByte)
{
    OpenConfigured();
    // A reply split by a gap well inside the 100 ms interval reads as one burst ...
    device.SetFault(ReplyFault::Split, 20);
    SendStatusRequest();
    ASSERT_GT(WaitForInQueue(1), 0u);
    EXPECT_EQ(Read(kChunk).size(), StatusReplyLength);

    // ... and one split by a gap well beyond it as two.
    device.SetFault(ReplyFault::Split, 400);
    SendStatusRequest();
    ASSERT_GT(WaitForInQueue(1), 0u);
    EXPECT_EQ(Read(kChunk).size(), StatusReplyLength / 2);
    ASSERT_GT(WaitForInQueue(1), 0u);
    EXPECT_EQ(Read(kChunk).size(), StatusReplyLength - StatusReplyLength / 2);
}

TEST_F(ComApiTest, ReadOfSilentLineEndsAfterTheTotalTimeout)
{
    OpenConfigured();
    // 20 bytes at 1 ms each: the read gives up with nothing and no error.
    EXPECT_TRUE(Read(20).empty());
}

TEST_F(ComApiTest, WrittenFrameReachesTheDevice)
{
    OpenConfigured();
    SendStatusRequest();
    ASSERT_TRUE(device.WaitForFrames(1, 5s));
    EXPECT_EQ(device.Frames().front(), (SimFrame{CmdStatus, 0, 0, 0, 0}));
}

TEST_F(ComApiTest, StatusCountsWaitingBytesAndFailsOnceTheDeviceHangsUp)
{
    OpenConfigured();
    device.SendUnsolicited({9, 8, 7, 6, 5, 4, 3});
    EXPECT_EQ(WaitForInQueue(7), 7u);

    device.HangUp();
    ComStatus status;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ComClearError(handle, status) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(ComClearError(handle, status));
    EXPECT_EQ(ComLastError(), EIO);

    const std::uint8_t frame[5] = {CmdStatus, 0, 0, 0, 0};
    std::uint32_t written = 0;
    EXPECT_FALSE(ComWrite(handle, frame, sizeof frame, written));
}

// The receive thread sleeps in this wait while the port is silent; each way out must be told apart.
TEST_F(ComApiTest, WaitForInputEndsOnBytesWakeOrHangUp)
{
    OpenConfigured();
    const WakeEvent wake = ComCreateWakeEvent();
    ASSERT_NE(wake, NoWakeEvent);
    EXPECT_EQ(ComWaitForInput(handle, wake, 30), ComWaitResult::Timeout);

    // Raised from another thread while the wait has no limit; taken back, so the next wait sleeps.
    std::thread stopper([wake] {
        std::this_thread::sleep_for(50ms);
        ComSetWakeEvent(wake);
    });
    EXPECT_EQ(ComWaitForInput(handle, wake, -1), ComWaitResult::Woken);
    stopper.join();
    EXPECT_EQ(ComWaitForInput(handle, wake, 30), ComWaitResult::Timeout);

    device.SendUnsolicited({1, 2, 3});
    EXPECT_EQ(ComWaitForInput(handle, wake, 5000), ComWaitResult::Input);
    ASSERT_EQ(WaitForInQueue(3), 3u);
    EXPECT_EQ(Read(kChunk).size(), 3u);
    EXPECT_EQ(ComWaitForInput(handle, NoWakeEvent, 30), ComWaitResult::Timeout);

    // A dead line stays ready: every wait returns at once and says so.
    device.HangUp();
    EXPECT_EQ(ComWaitForInput(handle, wake, 5000), ComWaitResult::Line);
    EXPECT_EQ(ComWaitForInput(handle, wake, -1), ComWaitResult::Line);
    ComCloseWakeEvent(wake);
}

TEST(ComSystemTextTest, DropsTrailingBlanksControlsAndFullStops)
{
    EXPECT_EQ(TrimSystemText("Access is denied.\r\n"), "Access is denied");
    EXPECT_EQ(TrimSystemText("The handle is invalid. . \t"), "The handle is invalid");
    EXPECT_EQ(TrimSystemText("v1.0 ready"), "v1.0 ready");
    EXPECT_EQ(TrimSystemText(". \r"), "");
    EXPECT_EQ(ComSystemText(ENOENT), "No such file or directory");
}

TEST(ComCreateFileTest, RegularFileOpensButHasNoLineSettings)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    PortHandle handle = ComCreateFile(file.fileName().toStdString());
    ASSERT_GT(handle, 0);
    ComLineSettings line;
    EXPECT_FALSE(ComGetState(handle, line));
    EXPECT_EQ(ComSystemText(ComLastError()), "Inappropriate ioctl for device");
    EXPECT_TRUE(ComClose(handle));
}

} // namespace
