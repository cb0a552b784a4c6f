// Fuzz target of the CSV import: the bytes decoded as a CSV file's (UTF-8 or
// GB18030) and parsed. Valid UTF-8 decodes as itself; the parsed cells written
// again as quoted fields parse to the same cells.
#include "CsvParse.h"
#include "FuzzCheck.h"
#include "Spreadsheet.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

using namespace qv::sheet;

namespace {

QString quoted(const std::vector<std::vector<QString>>& rows)
{
    QString text;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                text += QLatin1Char(',');
            text += QLatin1Char('"') + QString(row[i]).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                    QLatin1Char('"');
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = decodeCsvBytes(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError() && !bytes.startsWith("\xEF\xBB\xBF"))
        fuzzCheck(text == asUtf8, "valid UTF-8 decodes as itself");

    const auto rows = parseCsv(text);
    if (!bytes.startsWith("\xEF\xBB\xBF") && QByteArrayView(bytes).isValidUtf8())
        fuzzCheck(parseCsvUtf8(bytes) == rows, "valid UTF-8 parses as its text");
    for (const auto& row : rows)
        fuzzCheck(!row.empty(), "a row has a cell");
    fuzzCheck(parseCsv(quoted(rows)) == rows, "the cells written again parse the same");
    return 0;
}
