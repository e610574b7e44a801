// velmira_list_records --fill FOLDER [COUNT]: files COUNT records (1000) into FOLDER.
// velmira_list_records FOLDER: lists the records of FOLDER as the dialog does and prints their number.
#include "RecordFolder.h"
#include "RecordList.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int DefaultRecords = 1000;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("--fill")) {
        const int count = arguments.size() > 2 ? arguments[2].toInt() : DefaultRecords;
        if (!fillRecordFolder(arguments[1] + QLatin1Char('/'), count)) {
            std::fprintf(stderr, "cannot fill %s\n", qPrintable(arguments[1]));
            return 1;
        }
        return 0;
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: velmira_list_records [--fill FOLDER [COUNT] | FOLDER]\n");
        return 2;
    }
    std::printf("%zu\n", listRecords(arguments[0]).size());
    return 0;
}
