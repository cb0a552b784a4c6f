/*
 * Packs named byte arrays into a zip with minizip and builds a small workbook on top of it: rows
 * become sheet XML, which goes to the zip writer with two fixed parts that point to it.
 */
#include "ZipParts.h"

#include <QFile>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace qvtest {

bool writeZip(const QString& path, const ZipParts& parts)
{
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return false;
    bool ok = true;
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        // After one failed part the && chain skips all the later ones.
        ok = ok
             && zipOpenNewFileInZip(z, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION)
                    == ZIP_OK
             && zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size())) == ZIP_OK
             && zipCloseFileInZip(z) == ZIP_OK;
    }
    // zipClose stands before ok so that the archive is closed even after a failed part.
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

bool writeSimpleXlsx(const QString& path, const QList<QStringList>& rows)
{
    QString data;
    for (int r = 0; r < rows.size(); ++r) {
        data += u"<row r=\"%1\">"_s.arg(r + 1);
        for (int c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isNull())
                continue;
            // The text goes in last, so a %1 inside a cell is not taken for a placeholder. The
            // letter comes from c, so the row {a, null, b} gives A1 and C1; c must stay within 0
            // to 25.
            data += u"<c r=\"%1%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>"_s.arg(QChar(u'A' + c))
                        .arg(r + 1)
                        .arg(rows[r][c].toHtmlEscaped());
        }
        data += u"</row>"_s;
    }
    const QByteArray sheet = (u"<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"_s
                              + data + u"</sheetData></worksheet>"_s)
                                 .toUtf8();
    // The relationship's target is relative to xl/, so it must match the sheet part's name.
    return writeZip(path,
                    {{u"xl/workbook.xml"_s,
                      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                      "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                     {u"xl/_rels/workbook.xml.rels"_s,
                      "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                     {u"xl/worksheets/sheet1.xml"_s, sheet}});
}

} // namespace qvtest
