#pragma once
// The small XML settings and list files beside the program (city.xml, DefaultArea.xml,
// DialSetup.xml ...): one root element holding record elements, each record a row of
// child elements with one text each. Files declared in another encoding than UTF-8 are
// in the system code page (GB2312 for the program's own files).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

namespace qv {

// A file that is not well-formed.
class XmlFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using XmlRecord = QHash<QString, QString>;

// The records of the root: each a map of its child element names to their texts, in file
// order. Empty when the root has another name or the file holds no element; with firstOnly,
// only the root's first child and only when it is a record. Throws XmlFileError when the
// text is not well-formed.
QList<XmlRecord> readXmlRecords(const QByteArray& bytes, const QString& rootName, const QString& recordName,
                                bool firstOnly);

// A document declared "GB2312" holding one record with the given elements in their order.
QByteArray xmlRecordDocument(const QString& rootName, const QString& recordName,
                             const QList<QPair<QString, QString>>& elements);

} // namespace qv
