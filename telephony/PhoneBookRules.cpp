/*
 * Turns phone contacts from XML bytes into PhoneContact rows and back, cleans and compares their
 * numbers, and sends them to a phone over TCP. Both readers first pass their bytes through
 * declaredText(), which settles the encoding, so the XML parser sees only Unicode text without a
 * declaration. Rows can then have their mobile numbers normalized, lose the entries a phone
 * already has, and be turned into tagged lines that uploadContacts() sends one at a time. The day
 * of the last upload is kept in a small ini file. Apart from that file and the connection, the
 * functions work only on what they are given.
 */
#include "PhoneBookRules.h"

#include "FieldNumbers.h"
#include "PhoneNumber.h"

#include "CodePage.h"
#include "IniFile.h"
#include "PhoneTcpExchange.h"
#include "TextOps.h"
#include "UserSettings.h"

#include <QFileInfo>

#include <algorithm>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

// The text after the XML declaration (the declaration names an encoding the text no
// longer has).
QString withoutDeclaration(QString text)
{
    // The byte order mark has to go first, or the test for the declaration at the start of the
    // text would fail.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.startsWith(u"<?xml"_s)) {
        // For <?xml version="1.0"?> the closing mark is at 19, so 21 characters are removed. A
        // declaration that is never closed stays, for the parser to judge.
        const qsizetype end = text.indexOf(u"?>"_s);
        if (end > 0)
            text.remove(0, end + 2);
    }
    return text;
}

// Reads the name before the encoding is known: Latin-1 maps each byte to one character, so the
// ASCII declaration can be matched whatever follows it. Only the first 200 bytes are searched; no
// match gives an empty string.
QString declaredEncoding(const QByteArray& bytes)
{
    static const QRegularExpression re(u"^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"_s);
    const auto m = re.match(QString::fromLatin1(bytes.left(200)));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace

// A UTF-8 byte order mark outranks the declared name. Without a mark the name decides, and both a
// missing name and one that QStringDecoder does not know fall back to the system code page.
QString declaredText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return withoutDeclaration(QString::fromUtf8(bytes.mid(3)));
    const QString enc = declaredEncoding(bytes).toLower();
    if (enc == u"utf-8"_s || enc == u"utf8"_s)
        return withoutDeclaration(QString::fromUtf8(bytes));
    // GB2312 and GBK files read unchanged as the system code page (GB18030)
    if (enc.isEmpty() || enc == u"gb2312"_s || enc == u"gbk"_s || enc == u"gb18030"_s)
        return withoutDeclaration(qv::fromCodePage(bytes));
    const QByteArray encName = enc.toLatin1();
    QStringDecoder decoder(encName.constData());
    if (!decoder.isValid())
        return withoutDeclaration(qv::fromCodePage(bytes));
    return withoutDeclaration(decoder.decode(bytes));
}

// Rows count only after a DATAPACKET element has opened, and tag names match in either case. A
// packet without rows gives an empty list, while a missing packet or a parse error at any point
// gives nullopt, even if rows were already read. The error pointer may be null.
std::optional<PhoneContacts> readContactPacket(const QByteArray& bytes, QString* error)
{
    QXmlStreamReader r(declaredText(bytes));
    PhoneContacts rows;
    bool packet = false;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name().compare(u"DATAPACKET"_s, Qt::CaseInsensitive) == 0) {
            packet = true;
        } else if (packet && r.name().compare(u"ROW"_s, Qt::CaseInsensitive) == 0) {
            PhoneContact c;
            for (const QXmlStreamAttribute& a : r.attributes()) {
                // FieldCount doubles as the answer for an unknown name, so foreign attributes such
                // as RowState must be skipped before c is indexed.
                const PhoneContact::Field f = PhoneContact::fieldOf(a.name());
                if (f != PhoneContact::FieldCount)
                    c[f] = a.value().toString();
            }
            rows << c;
        }
    }
    if (r.hasError() || !packet) {
        if (error)
            *error = r.hasError() ? r.errorString() : u"DATAPACKET missing"_s;
        return std::nullopt;
    }
    return rows;
}

// The body is built as text and converted to the code page at the end. The declaration names no
// encoding, which is the case declaredText() reads as the code page, so the packet reads back with
// the same conversion.
QByteArray contactPacketBytes(const PhoneContacts& contacts)
{
    QString body;
    QXmlStreamWriter w(&body);
    w.writeStartElement(u"DATAPACKET"_s);
    w.writeAttribute(u"Version"_s, u"2.0"_s);
    w.writeStartElement(u"METADATA"_s);
    w.writeStartElement(u"FIELDS"_s);
    for (const QString& name : PhoneContact::fieldNames()) {
        w.writeEmptyElement(u"FIELD"_s);
        w.writeAttribute(u"attrname"_s, name);
        w.writeAttribute(u"fieldtype"_s, u"string"_s);
        w.writeAttribute(u"WIDTH"_s, u"255"_s);
    }
    w.writeEndElement(); // FIELDS
    w.writeEmptyElement(u"PARAMS"_s);
    w.writeEndElement(); // METADATA
    w.writeStartElement(u"ROWDATA"_s);
    for (const PhoneContact& c : contacts) {
        w.writeEmptyElement(u"ROW"_s);
        w.writeAttribute(u"RowState"_s, u"4"_s);
        // Names and values are paired by index, so fieldNames() must follow the order of the Field
        // values. Empty fields are written too.
        for (int i = 0; i < PhoneContact::FieldCount; ++i)
            w.writeAttribute(PhoneContact::fieldNames()[i], c.values[static_cast<std::size_t>(i)]);
    }
    w.writeEndElement(); // ROWDATA
    w.writeEndElement(); // DATAPACKET
    return "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n" + qv::toCodePage(body) + "\r\n";
}

// Empty input or broken XML gives NotWellFormed, and another root name, compared with case, gives
// OtherRoot. NoRecords means a root without any child element: a root holding only unknown
// elements keeps the default status with an empty contact list.
PhoneBookFile readPhoneBookFile(const QByteArray& bytes)
{
    PhoneBookFile out;
    QXmlStreamReader r(declaredText(bytes));
    if (!r.readNextStartElement()) {
        out.status = PhoneBookFile::NotWellFormed;
        return out;
    }
    if (r.name() != u"downloadpb"_s) {
        out.status = PhoneBookFile::OtherRoot;
        return out;
    }
    int children = 0;
    while (r.readNextStartElement()) {
        ++children;
        if (r.name() != u"pbrec"_s) {
            r.skipCurrentElement();
            continue;
        }
        PhoneContact c;
        while (r.readNextStartElement()) {
            const PhoneContact::Field f = PhoneContact::fieldOf(r.name());
            // The text is read even for an unknown field, because this call also moves the reader
            // past the element's end. Nested markup adds its text and raises no error.
            const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
            if (f != PhoneContact::FieldCount)
                c[f] = text;
        }
        out.contacts << c;
    }
    // The loops stop on an error just as on a closing tag, so only this check tells them apart;
    // contacts read before the error are dropped.
    if (r.hasError()) {
        out.status = PhoneBookFile::NotWellFormed;
        out.contacts.clear();
        return out;
    }
    if (children == 0)
        out.status = PhoneBookFile::NoRecords;
    return out;
}

QString contactMobile(const QString& number)
{
    // a letter in the number makes it no number: it is kept as written, never shortened
    // to the digits around the letter
    const QList<qv::FieldNumber> found = qv::numbersInField(number);
    if (std::any_of(found.begin(), found.end(), [](const qv::FieldNumber& n) { return n.letters; }))
        return number.trimmed();
    QString kept;
    kept.reserve(number.size());
    for (QChar ch : number)
        if ((ch >= u'0' && ch <= u'9') || ch == u'#' || ch == u'*' || ch == u',')
            kept += ch;
    // the country code of China before a mobile number of 11 digits comes off: the
    // number is then one the program can dial and text
    static const QRegularExpression elevenDigits(u"^\\d{11}$"_s);
    // "+86 138 0013 8000" is kept as 8613800138000, and the part after 86 has 11 digits, so
    // 13800138000 is returned. "+86 10 1234 5678" leaves only 10 digits there and stays
    // 861012345678. Without the plus sign a leading 86 is not removed.
    const QString trimmed = number.trimmed();
    if (trimmed.startsWith(u"+86"_s) && kept.startsWith(u"86"_s) && elevenDigits.match(kept.mid(2)).hasMatch())
        return kept.mid(2);
    if (kept.startsWith(u"0086"_s) && elevenDigits.match(kept.mid(4)).hasMatch())
        return kept.mid(4);
    return kept;
}

PhoneContacts importableContacts(const PhoneContacts& fromPhone)
{
    PhoneContacts out;
    out.reserve(fromPhone.size());
    // The loop variable is a copy, so the caller's list stays unchanged; order and count are kept.
    for (PhoneContact c : fromPhone) {
        c[PhoneContact::mobileno] = contactMobile(c[PhoneContact::mobileno]);
        out << c;
    }
    return out;
}

// Removes from list the rows the phone already has and returns how many went. A phone entry with a
// mobile number is known by that number only; name and company phone identify just the entries
// without one.
int removeContactsOnPhone(PhoneContacts& list, const PhoneContacts& onPhone,
                          const std::function<void(int done)>& progress)
{
    // numbers compare by their national digits, however the phone or the customer writes
    // them ("+86 138 0013 8000", "8613800138000", "139-0000-0002")
    QSet<QString> mobiles;
    QSet<QString> nameAndDesk; // name, a separator no text holds, company phone
    const auto key = [](const QString& name, const QString& desk) {
        // Without the separator, name "A1" with 23 and name "A" with 123 would both give "A123".
        return name + QChar(0x1F) + qv::comparableNumber(desk);
    };
    int done = 0;
    for (const PhoneContact& c : onPhone) {
        const QString mobile = qv::comparableNumber(c[PhoneContact::mobileno]);
        if (!mobile.isEmpty())
            mobiles.insert(mobile);
        else if (!c[PhoneContact::customname].isEmpty() && !qv::comparableNumber(c[PhoneContact::worktel]).isEmpty())
            nameAndDesk.insert(key(c[PhoneContact::customname], c[PhoneContact::worktel]));
        if (progress)
            progress(++done);
    }
    const auto onPhoneAlready = [&](const PhoneContact& row) {
        // An empty mobile number never matches. A row whose mobile is not found can still match by
        // name and company phone, if it has both.
        const QString mobile = qv::comparableNumber(row[PhoneContact::mobileno]);
        if (!mobile.isEmpty() && mobiles.contains(mobile))
            return true;
        const QString& name = row[PhoneContact::customname];
        const QString& desk = row[PhoneContact::worktel];
        return !name.isEmpty() && !qv::comparableNumber(desk).isEmpty() && nameAndDesk.contains(key(name, desk));
    };
    const qsizetype before = list.size();
    list.removeIf(onPhoneAlready);
    return static_cast<int>(before - list.size());
}

QString uploadLine(const PhoneContact& c)
{
    const QString& name = c[PhoneContact::customname];
    // the first character (a whole surrogate pair) is the family name
    const qsizetype firstLength = name.size() >= 2 && name.at(0).isHighSurrogate() ? 2 : 1;
    // "王小明" gives lastname 王 and firstname 小明; a single character gives a lastname only, and an
    // empty name gives neither tag.
    const QString lastname = name.left(firstLength);
    const QString firstname = name.mid(firstLength);
    const std::pair<const char16_t*, QString> pairs[] = {
        {u"companyname", c[PhoneContact::companyname]},
        {u"position", c[PhoneContact::position]},
        {u"nickname", c[PhoneContact::nickname]},
        {u"firstname", firstname},
        {u"lastname", lastname},
        {u"nomaltel", c[PhoneContact::nomaltel]},
        {u"hometel", c[PhoneContact::hometel]},
        {u"worktel", c[PhoneContact::worktel]},
        {u"mobileno", c[PhoneContact::mobileno]},
        {u"customfax", c[PhoneContact::customfax]},
        {u"street", c[PhoneContact::street]},
        {u"city", c[PhoneContact::city]},
        {u"state", c[PhoneContact::state]},
        {u"email", c[PhoneContact::email]},
        {u"note", c[PhoneContact::notes]},
        {u"web", c[PhoneContact::web]},
    };
    QString line;
    for (const auto& [tag, value] : pairs) {
        if (value.isEmpty())
            continue;
        const QString t = QString::fromUtf16(tag);
        line += u'<' + t + u'>' + XmlEscapeText(value) + u"</"_s + t + u'>';
    }
    return line;
}

QString UploadResult::failureText() const { return u"上传失败："_s + errorCode + u"\r\n"_s + errorText; }

// Works in lock-step: connect, start the job, then one line out and one answer in per contact.
// sent counts answered contacts only, so a failure at the third leaves sent at 2 with ok false.
UploadResult uploadContacts(phonelink::PhoneTcpExchange& x, const QString& host, quint16 port,
                            const PhoneContacts& contacts, const UploadHooks& hooks)
{
    UploadResult r;
    const auto fail = [&](const char* code, const QString& text) {
        r.ok = false;
        r.errorCode = QLatin1StringView(code);
        r.errorText = text;
        return r;
    };
    if (!x.connectTo(host, port)) {
        if (x.connectTimedOut())
            return fail("ErrorCode:203", u"连接失败！"_s);
        return fail("ErrorCode:202", u"连接出错：\r\n"_s + x.error());
    }
    if (!x.startJob(phonelink::jobLine(phonelink::TSCMD_PUTPB))) {
        x.close();
        return fail("ErrorCode:203", u"传输失败：\r\n"_s + x.error());
    }
    const int total = static_cast<int>(contacts.size());
    for (const PhoneContact& c : contacts) {
        // The flag is read before each contact and again after a failed exchange. Both breaks lead
        // to quit(), so a cancelled run ends the session too and returns ok true; callers have to
        // look at cancelled as well.
        if (hooks.cancel && hooks.cancel->load()) {
            r.cancelled = true;
            break;
        }
        if (!x.writeText(uploadLine(c)) || !x.readDecoded()) {
            if (hooks.cancel && hooks.cancel->load()) {
                r.cancelled = true; // the answer's wait was cut short by the cancel
                break;
            }
            const QString error = x.error();
            x.close();
            return fail("ErrorCode:204", u"传输失败：\r\n"_s + error);
        }
        ++r.sent;
        if (hooks.progress)
            hooks.progress(r.sent, total);
    }
    x.quit(true);
    r.ok = true;
    return r;
}

// nullopt means that the file does not exist. The folder must end with its separator, since the
// file name is appended directly, and the day comes back as stored text, not as a date.
std::optional<QString> lastUploadDay(const QString& folder)
{
    const QString path = folder + u"lastup.ini"_s;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return qv::IniFile(path).readString(u"UPSETUP"_s, u"LASTDAY"_s);
}

// Writes the section and key that lastUploadDay() reads, and returns the result of the write.
bool setLastUploadDay(const QString& folder, const QDate& day)
{
    return qv::IniFile(folder + u"lastup.ini"_s).writeString(u"UPSETUP"_s, u"LASTDAY"_s, qv::formatShortDate(day));
}

} // namespace qv::tel
