/*
 * Supplies the data and the file handling behind three printed forms: envelopes, courier waybills
 * and cheques. For each form it locates the templates under the program folder. Envelope texts
 * come from a queue in the database and cheque texts from the user's input, both ending as texts
 * keyed by field name. The waybill side rests on one field table, whose sender rows also decide
 * what is read from and written to the stored sender XML. No window is shown here; file trouble
 * comes back as an empty list, false or an enum value for the caller to report.
 */
#include "FormPrintRules.h"

#include "AppPaths.h"
#include "Db.h"
#include "IniFile.h"
#include "Money.h"
#include "PrivateFiles.h"
#include "Statement.h"
#include "XmlRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// The queue in the order it was filled, for the list and the printing alike. It
// joins the directory from the side: a customer in no directory (or in one since
// deleted) is listed and printed too.
const db::Statement kEnvelopeList{
    "envelopes.list",
    u"select t.PrintCoverTempID, c.CustomId, k.NodeName, c.CustomName, c.CustomSex, c.CustomPosition, "
    u"c.CustomCompany, c.CompanyAddress, c.postCode, c.CustomPart, c.customType, c.mobileNo, c.ContactTel "
    u"from s_PrintCoverTemp t join S_CustomInfo c on c.CustomId = t.CustomId "
    u"left join S_ClassType k on k.ClassId = c.nodeId order by t.PrintCoverTempID"};

// readShipper and writeShipper share these two element names, so a change has to keep files
// written earlier in mind.
const QString kShipperRoot = u"发件人信息"_s;
const QString kShipperRecord = u"MyNode"_s;

// Accepts only a name that stays an entry of the folder it is joined to: "a.dot" passes, while
// "../a.dot", "b\a.dot", "." and an empty name do not.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != "."_L1 && name != ".."_L1 && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(0));
}

} // namespace

// ---- envelopes ----

QString envelopeTemplatePath() { return programFolder() + u"信封/信封模板.dot"_s; }

// The texts stand in the same order as the cases in salutationFor: none, position, Miss or Mister.
QStringList salutationChoices() { return {u"无称呼"_s, u"职位"_s, u"小姐或先生"_s}; }

// The position is used as stored, even when empty. For the third kind, any sex text other than the
// two tested gives no salutation rather than a guess.
QString salutationFor(Salutation kind, const QString& position, const QString& sex)
{
    switch (kind) {
    case Salutation::None: return {};
    case Salutation::Position: return position;
    case Salutation::MissOrMister:
        if (sex == u"男"_s)
            return u"先生"_s;
        if (sex == u"女"_s)
            return u"小姐"_s;
        return {};
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer.
    return {};
}

QString envelopeListSql() { return kEnvelopeList; }

bool isBlankAddress(const QString& address) { return address.trimmed().isEmpty(); }

// Columns are read by position, so the numbers must follow the select list of kEnvelopeList.
// Positions 2, 9, 10 and 12 are skipped because the print row has no use for them; inserting a
// column in the query shifts all that follow.
std::vector<EnvelopeRow> readEnvelopeQueue(const QSqlDatabase& db)
{
    std::vector<EnvelopeRow> rows;
    QSqlQuery q = db::run(db, kEnvelopeList);
    while (q.next()) {
        EnvelopeRow r;
        r.queueId = q.value(0).toLongLong();
        r.customId = q.value(1).toInt();
        r.name = q.value(3).toString();
        r.sex = q.value(4).toString();
        r.position = q.value(5).toString();
        r.company = q.value(6).toString();
        r.address = q.value(7).toString();
        r.postCode = q.value(8).toString();
        r.mobile = q.value(11).toString();
        rows.push_back(std::move(r));
    }
    return rows;
}

// A missing customer text goes through as an empty one, so every field of the form still receives
// a value.
print::FormValues envelopeValues(const EnvelopeRow& row, Salutation kind)
{
    return {{u"yzbm"_s, row.postCode}, {u"sjdz"_s, row.address}, {u"sjgs"_s, row.company},
            {u"sjrsj"_s, row.mobile},  {u"ch"_s, salutationFor(kind, row.position, row.sex)},
            {u"sjr"_s, row.name}};
}

// ---- courier waybills ----

const std::vector<ExpressField>& expressFields()
{
    // The last entry of a row is the element name in the sender file. The eight sender rows have
    // one; the eight receiver rows have null and are never stored. ShipperValues carries no names,
    // so its values match the sender rows by order alone, and reordering them shifts values in any
    // list already held.
    static const std::vector<ExpressField> fields = {
        {"cxTE_fjrxm", "fjrxm", "发件人", "发件人姓名"},
        {"cxTE_sfd", "sfd", "始发地", "始发地"},
        {"cxTE_fjsf", "fjsf", "发件省份", "发件省份"},
        {"cxTE_fjcs", "fjcs", "发件城市", "发件城市"},
        {"cxTE_fjrdz", "fjrdz", "发件地址", "发件地址"},
        {"cxTE_fjrdwmc", "fjrdwmc", "发件单位", "发件单位"},
        {"cxTE_fjrdh", "fjrdh", "发件人电话", "发件人电话"},
        {"cxTE_fjrsj", "fjrsj", "发件人手机", "发件人手机"},
        {"cxTE_sjr", "sjrxm", "收件人", nullptr},
        {"cxTE_mdd", "mdd", "目的地", nullptr},
        {"cxTE_sjsf", "sjsf", "收件省份", nullptr},
        {"cxTE_sjcs", "sjcs", "收件城市", nullptr},
        {"cxTE_sjdz", "sjrdz", "收件地址", nullptr},
        {"cxTE_sjdwmc", "sjrdwmc", "收件单位", nullptr},
        {"cxTE_sjrdh", "sjrdh", "收件人电话", nullptr},
        {"cxTE_sjrsj", "sjrsj", "收件人手机", nullptr},
    };
    return fields;
}

QString expressFolder() { return programFolder() + u"快递单/"_s; }
QString shipperPath() { return programFolder() + u"Shipper.xml"_s; }
QString expressIniPath() { return programFolder() + u"ExpressD.ini"_s; }

QStringList expressTemplates(const QString& folder)
{
    QDir dir(folder);
    QStringList names = dir.entryList({u"*.dot"_s}, QDir::Files | QDir::Readable, QDir::NoSort);
    // The directory is read unsorted and ordered here without regard to case, so "b.dot" comes
    // between "A.dot" and "C.dot". A folder that does not exist gives an empty list.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString chosenExpressTemplate() { return IniFile(expressIniPath()).readString(u"Section1"_s, u"Express"_s); }

bool setChosenExpressTemplate(const QString& name)
{
    return IniFile(expressIniPath()).writeString(u"Section1"_s, u"Express"_s, name);
}

// Takes the first record only and returns one value per sender row, in table order. Without a file
// or a record the list is empty, so a caller cannot count on eight values.
ShipperValues readShipper(const QString& path)
{
    ShipperValues values;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        try {
            const QList<XmlRecord> records = readXmlRecords(f.readAll(), kShipperRoot, kShipperRecord, true);
            if (!records.isEmpty())
                for (const ExpressField& e : expressFields())
                    if (e.element)
                        values.append(records.first().value(QString::fromUtf8(e.element)));
        } catch (const XmlFileError&) {
            values.clear(); // a damaged file fills nothing
        }
    }
    return values;
}

bool writeShipper(const QString& path, const ShipperValues& values, QString* error)
{
    QList<QPair<QString, QString>> elements;
    // Counts sender rows only and is not the index in the field table. A list that is too short
    // yields empty texts, because value() returns a default past the end.
    int i = 0;
    for (const ExpressField& e : expressFields())
        if (e.element) {
            elements.append({QString::fromUtf8(e.element), values.value(i)});
            ++i;
        }
    // written whole or not at all: a failure keeps the sender data there was
    return writePrivateFile(path, xmlRecordDocument(kShipperRoot, kShipperRecord, elements), error);
}

// A number of exactly the maximum length is still accepted.
bool receiverPhoneTooLong(const QString& phone) { return phone.size() > kMaxReceiverPhone; }

// Only the last suffix is cut, so "a.b.dot" gives "a.b".
QString expressCaption(const QString& templateName) { return QFileInfo(templateName).completeBaseName(); }

TemplateDelete deleteExpressTemplate(const QString& folder, const QString& name, const QStringList& listed)
{
    // The name must be plain and also one of those listed to the user; both are tested before the
    // disk is touched.
    if (!isPlainFileName(name) || !listed.contains(name))
        return TemplateDelete::NotAllowed;
    const QString file = QDir(folder).filePath(name);
    const QFileInfo info(file);
    // exists() follows a link and is false when its target is gone. The second test lets such a
    // dangling link be deleted instead of being reported as missing.
    if (!info.exists() && !info.isSymLink())
        return TemplateDelete::Missing;
    // a plain name is the folder's own entry; a link there is removed, never its target
    return QFile::remove(file) ? TemplateDelete::Deleted : TemplateDelete::Failed;
}

// ---- cheques ----

QString chequeTemplatePath() { return programFolder() + u"支票模板.dot"_s; }
QString chequeOriginalPath() { return programFolder() + u"primarycheck.dot"_s; }

// The original is copied only when there is no template yet, so one that the user has adapted is
// never overwritten.
bool ensureChequeTemplate(QString* error)
{
    if (QFileInfo::exists(chequeTemplatePath()))
        return true;
    return copyPrivateFile(chequeOriginalPath(), chequeTemplatePath(), error);
}

QString chequeAmountText(double amount)
{
    QString s = QString::number(money::SSWR(amount), 'f', 2);
    // A tiny negative such as -0.001 can format as "-0.00"; the sign is dropped so that a zero
    // amount prints as "￥0.00".
    if (s == "-0.00"_L1)
        s.remove(0, 1);
    return u"￥"_s + s;
}

// Both readings of the amount, in capitals and as a number, must succeed; otherwise there is no
// result at all and no cheque can print with only one of them.
std::optional<std::vector<std::pair<QString, QString>>> chequeFields(const ChequeInput& in)
{
    const std::optional<QString> capitals = money::chequeCapitals(in.amountText);
    const std::optional<double> amount = money::chequeBoxAmount(in.amountText);
    if (!capitals || !amount)
        return std::nullopt;
    const QDate d = in.date;
    // An invalid date leaves the six date fields blank but does not stop the rest from being
    // filled.
    const bool hasDate = d.isValid();
    // Payee and purpose each appear under two names, so the same text can stand in two places of
    // the form.
    return std::vector<std::pair<QString, QString>>{
        {u"dxy"_s, hasDate ? money::monthDayCapitals(d.month()) : QString()},
        {u"dxr"_s, hasDate ? money::monthDayCapitals(d.day()) : QString()},
        {u"skr"_s, in.payee},
        {u"dxn"_s, hasDate ? money::yearCapitals(d.year()) : QString()},
        {u"rmbdx"_s, *capitals},
        {u"rmbxx"_s, chequeAmountText(*amount)},
        {u"yt"_s, in.purpose},
        {u"yt1"_s, in.purpose},
        {u"skr1"_s, in.payee},
        {u"year"_s, hasDate ? QString::number(d.year()) : QString()},
        {u"month"_s, hasDate ? QString::number(d.month()) : QString()},
        {u"day"_s, hasDate ? QString::number(d.day()) : QString()},
    };
}

// chequeFields uses each name once, so no pair competes with another for the same field.
print::FormValues asFormValues(const std::vector<std::pair<QString, QString>>& fields)
{
    print::FormValues v;
    for (const auto& [name, text] : fields)
        v.insert(name, text);
    return v;
}

} // namespace qv::finance
