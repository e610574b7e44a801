/*
 * Runs the real gpasm on a generated correction include and checks the machine words it yields.
 * The fixture builds the include from the clipped example, assemble() wraps it in a small program
 * at a chosen address, and readHexWords() turns the resulting hex file into words. One test places
 * the table so that its entries fill a page exactly, the other one word later, where assembly must
 * fail. Without gpasm the tests are skipped.
 */
#include "CorrTables.h"
#include "CorrectionExamples.h"
#include "CorrectionRow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// Mid-range PIC16 core: retlw k is 11 01xx kkkk kkkk, goto k is 10 1kkk kkkk kkkk, addwf PCL,F
// is 00 0111 1000 0010.
constexpr uint16_t RetlwOpcode = 0x3400;
constexpr uint16_t GotoOpcode = 0x2800;
constexpr uint16_t AddwfPclF = 0x0782;
// The sum written to PCL is eight bits wide, so the jump reaches all 256 entries only if they
// start at a multiple of 256.
constexpr uint32_t PageStart = 0x100;
constexpr int IntelHexData = 0x00;
constexpr int IntelHexLinearAddress = 0x04;

// The codes the firmware must read back for the clipped table: sign in bit 7.
const int SaturatingCodes[CorrectedAmperes] = {255, 255, 255, 255, 248, 228, 208, 188, 168, 148, 0,   20,
                                               40,  60,  80,  100, 120, 127, 127, 127, 127, 127, 127, 127,
                                               127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127};

// Program memory words by word address, from an Intel hex file of byte addresses.
std::map<uint32_t, uint16_t> readHexWords(const QByteArray& hex)
{
    std::map<uint32_t, uint8_t> bytes;
    // Data records carry only 16 address bits; the upper half holds until the next record that
    // sets it.
    uint32_t upper = 0;
    for (const QByteArray& rawLine : hex.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(':'))
            continue;
        const QByteArray record = QByteArray::fromHex(line.mid(1));
        // A record is count, two address bytes, type, data and checksum. The casts matter: a plain
        // char of 0x80 or more may be negative.
        const int count = static_cast<uint8_t>(record[0]);
        const uint32_t offset = (static_cast<uint8_t>(record[1]) << 8) | static_cast<uint8_t>(record[2]);
        const int type = static_cast<uint8_t>(record[3]);
        if (type == IntelHexLinearAddress)
            upper = ((static_cast<uint8_t>(record[4]) << 8) | static_cast<uint8_t>(record[5])) << 16;
        if (type == IntelHexData) {
            for (int i = 0; i < count; ++i)
                bytes[upper + offset + i] = static_cast<uint8_t>(record[4 + i]);
        }
    }
    std::map<uint32_t, uint16_t> words;
    for (const auto& [address, value] : bytes) {
        // The low byte comes first: 0x82 at byte address 0x1FE and 0x07 at 0x1FF become word
        // 0x0782 at 0xFF. A missing high byte counts as 0.
        if (address % 2 == 0)
            words[address / 2] = value | (bytes.count(address + 1) ? bytes[address + 1] << 8 : 0);
    }
    return words;
}

struct Assembly
{
    // Stays -1 when gpasm does not finish in time, so that cannot pass for success.
    int exitCode = -1;
    QString output;
    std::map<uint32_t, uint16_t> words;
};

// A minimal program for the meter's PIC that places the include with its first label at org.
Assembly assemble(const QByteArray& include, int n, uint32_t org)
{
    // Goes with all its files on return, so output and words are copied into the result.
    QTemporaryDir dir;
    QFile incFile(dir.filePath(QStringLiteral("corrtable%1.inc").arg(n)));
    incFile.open(QIODevice::WriteOnly);
    incFile.write(include);
    incFile.close();
    QFile asmFile(dir.filePath(QStringLiteral("wrapper.asm")));
    asmFile.open(QIODevice::WriteOnly);
    asmFile.write(QStringLiteral("        list p=16f876a\r\n"
                                 "#include <p16f876a.inc>\r\n"
                                 "        org 0\r\n"
                                 "        goto start\r\n"
                                 "        org 0x%1\r\n"
                                 "#include \"corrtable%2.inc\"\r\n"
                                 "\r\n"
                                 "start\r\n"
                                 "        goto start\r\n"
                                 "        end\r\n")
                      .arg(org, 0, 16)
                      .arg(n)
                      .toLatin1());
    asmFile.close();

    QProcess gpasm;
    gpasm.setWorkingDirectory(dir.path());
    // Joins error output to standard output, so messages are found whichever stream gpasm uses.
    gpasm.setProcessChannelMode(QProcess::MergedChannels);
    gpasm.start(QStringLiteral(GPASM_EXECUTABLE), {"-o", "wrapper.hex", "wrapper.asm"});
    Assembly result;
    if (!gpasm.waitForFinished(60000))
        return result;
    result.exitCode = gpasm.exitCode();
    result.output = QString::fromLocal8Bit(gpasm.readAll());
    QFile hexFile(dir.filePath(QStringLiteral("wrapper.hex")));
    if (hexFile.open(QIODevice::ReadOnly))
        result.words = readHexWords(hexFile.readAll());
    return result;
}

class CorrTableGpasm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string(GPASM_EXECUTABLE).empty())
            GTEST_SKIP() << "gpasm (gputils) is not installed";
        const CorrectionRow computed = computeCorrectionRow(Saturating.points);
        // Entries past the computed amperes stay 0.
        CorrTableRow row{};
        std::copy(computed.entries.begin(), computed.entries.end(), row.begin());
        include = corrTableIncText(Channel, row);
    }

    static constexpr int Channel = 2;
    QByteArray include;
};

TEST_F(CorrTableGpasm, PageAlignedTableAssemblesToTheExpectedLiterals)
{
    // The jump sits just before the page so that all 256 entries share one page.
    const Assembly result = assemble(include, Channel, PageStart - 1);
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("Warning"))) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("Error"))) << result.output.toStdString();
    ASSERT_TRUE(result.words.count(PageStart - 1));
    EXPECT_EQ(result.words.at(PageStart - 1), AddwfPclF);
    for (int i = 0; i < CorrTableEntries; ++i) {
        // Entry 4 is -120: sign bit 128 plus 120 gives 248, so the word is 0x3400 | 0xF8 = 0x34F8.
        const int code = i < CorrectedAmperes ? SaturatingCodes[i] : 0;
        const auto word = result.words.find(PageStart + i);
        ASSERT_NE(word, result.words.end()) << "entry " << i;
        EXPECT_EQ(word->second, RetlwOpcode | code) << "entry " << i;
    }
    // The wrapper's "start: goto start" follows at once: exactly 256 entries.
    const uint32_t start = PageStart + CorrTableEntries;
    // This is word 0x200, so the expected goto is 0x2800 | 0x200 = 0x2A00.
    ASSERT_TRUE(result.words.count(start));
    EXPECT_EQ(result.words.at(start), GotoOpcode | start);
}

TEST_F(CorrTableGpasm, TableAcrossAPageIsRefused)
{
    // The jump now takes 0x100 and the entries 0x101 to 0x200, so the last one falls into the next
    // page.
    const Assembly result = assemble(include, Channel, PageStart);
    EXPECT_NE(result.exitCode, 0);
    // The text tells a refusal from a timeout, which also gives a nonzero code.
    EXPECT_TRUE(result.output.contains(QStringLiteral("TABLE CROSSES PAGE BOUNDARY!")))
        << result.output.toStdString();
}

} // namespace
