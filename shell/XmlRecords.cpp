#include "XmlRecords.h"

#include "CodePage.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// XML text of a file: an encoding declared other than UTF-8 is read as the system code page.
QString xmlText(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(100).toLower();
    if (head.contains("encoding=\"utf-8\"") || head.contains("encoding='utf-8'") || !head.contains("encoding"))
        return QString::fromUtf8(bytes);
    return qv::fromCodePage(bytes);
}

} // namespace

QList<XmlRecord> readXmlRecords(const QByteArray& bytes, const QString& rootName, const QString& recordName,
                                bool firstOnly)
{
    QList<XmlRecord> out;
    QString text = xmlText(bytes);
    // the declaration names an encoding the text no longer has
    if (text.startsWith(u"<?xml"_s)) {
        const qsizetype end = text.indexOf(u"?>"_s);
        if (end > 0)
            text.remove(0, end + 2);
    }
    QXmlStreamReader r(text);
    if (!r.readNextStartElement()) {
        if (r.hasError())
            throw XmlFileError(r.errorString().toStdString());
        return out;
    }
    if (r.name() != rootName)
        return out;
    bool first = true;
    while (r.readNextStartElement()) {
        const bool wanted = r.name() == recordName && (!firstOnly || first);
        first = false;
        if (!wanted) {
            r.skipCurrentElement();
            continue;
        }
        XmlRecord rec;
        while (r.readNextStartElement()) {
            const QString n = r.name().toString();
            rec.insert(n, r.readElementText(QXmlStreamReader::IncludeChildElements));
        }
        out.append(rec);
    }
    if (r.hasError())
        throw XmlFileError(r.errorString().toStdString());
    return out;
}

QByteArray xmlRecordDocument(const QString& rootName, const QString& recordName,
                             const QList<QPair<QString, QString>>& elements)
{
    QString body;
    QXmlStreamWriter w(&body);
    w.setAutoFormatting(true);
    w.writeStartElement(rootName);
    w.writeStartElement(recordName);
    for (const auto& [name, value] : elements)
        w.writeTextElement(name, value);
    w.writeEndElement();
    w.writeEndElement();
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n" + qv::toCodePage(body);
}

} // namespace qv
