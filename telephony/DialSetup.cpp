/*
 * Loads and saves the dialing settings as one XML record, and builds from them the strings to dial
 * for a number. Tables pair the element names with members of DialSetup, so reading and writing
 * walk the same lists. A save first reads the file in place, then takes the saving window's own
 * flags from the new settings and the other windows' flags from the old ones. dialStrings does not
 * touch the file: it works from the settings, the window, the number, its area code and its
 * origin.
 */
#include "DialSetup.h"
#include "PrivateFiles.h"

#include "AppPaths.h"
#include "Report.h"
#include "XmlRecords.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

const QString kRoot = u"拨号设置"_s;
const QString kNode = u"MyNode"_s;
const QString kYes = u"是"_s;
const QString kNo = u"否"_s;

// The common values in the order every window writes them.
struct TextElement {
    QString name;
    QString DialSetup::* field;
};
struct FlagElement {
    QString name;
    bool DialSetup::* field;
};

// These are the element names in the file, so changing one makes values already saved under it
// read as empty. Writing follows the order here; reading goes by name.
const TextElement kTexts[] = {
    {u"本地区号"_s, &DialSetup::localAreaCode},
    {u"默认拨号手机"_s, &DialSetup::defaultMobile},
    {u"座机拨打外线先拨"_s, &DialSetup::deskOutside},
    {u"座机拨打长途电话先拨"_s, &DialSetup::deskLongDistance},
    {u"手机拨打长途电话先拨"_s, &DialSetup::mobileLongDistance},
    {u"手机拨打本地电话先拨"_s, &DialSetup::mobileLocal},
};
const FlagElement kDeskPhones[] = {
    {u"是否电信无线座机"_s, &DialSetup::cdmaDeskPhone},
    {u"是否GSM无线座机"_s, &DialSetup::gsmDeskPhone},
};
const FlagElement kDialUpFlags[] = {
    {u"手机自动录音"_s, &DialSetup::dialAutoRecord},
    {u"自动放音"_s, &DialSetup::dialAutoPlay},
};
const FlagElement kAutoDialFlags[] = {
    {u"自动拨号自动录音"_s, &DialSetup::batchAutoRecord},
    {u"自动拨号自动放音"_s, &DialSetup::batchAutoPlay},
};

template <typename Elements>
void readFlags(const XmlRecord& rec, DialSetup& s, const Elements& elements)
{
    for (const auto& e : elements)
        s.*(e.field) = rec.value(e.name) == kYes;
}

template <typename Elements>
void writeFlags(QList<QPair<QString, QString>>& out, const DialSetup& s, const Elements& elements)
{
    for (const auto& e : elements)
        out.append({e.name, s.*(e.field) ? kYes : kNo});
}

} // namespace

QString dialSetupFile()
{
    return qv::programFolder() + u"DialSetup.xml"_s;
}

DialSetup dialSetupFromXml(const QByteArray& bytes)
{
    DialSetup s;
    // An XmlFileError is not caught here; readDialSetup turns it into empty settings. Only the
    // first record counts.
    const QList<XmlRecord> recs = readXmlRecords(bytes, kRoot, kNode, true);
    if (recs.isEmpty())
        return s;
    const XmlRecord& rec = recs.first();
    for (const auto& e : kTexts)
        s.*(e.field) = rec.value(e.name);
    readFlags(rec, s, kDeskPhones);
    readFlags(rec, s, kDialUpFlags);
    readFlags(rec, s, kAutoDialFlags);
    return s;
}

DialSetup readDialSetup(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    try {
        return dialSetupFromXml(f.readAll());
    } catch (const XmlFileError& e) {
        qCWarning(lcTelephony).noquote() << path << "is not well-formed, the dialing settings start empty:"
                                         << QString::fromStdString(e.what());
        return {};
    }
}

QByteArray dialSetupXml(const DialSetup& s, DialWindow window, const DialSetup* carried)
{
    // Without carried the flags of other windows are left out, which reads back as clear. A DialUp
    // save thus writes 10 elements, or 12 with carried; OnlyDial writes 8 or 12.
    QList<QPair<QString, QString>> out;
    for (const auto& e : kTexts)
        out.append({e.name, s.*(e.field)});
    writeFlags(out, s, kDeskPhones);
    if (window == DialWindow::DialUp)
        writeFlags(out, s, kDialUpFlags);
    else if (carried)
        writeFlags(out, *carried, kDialUpFlags);
    if (window == DialWindow::AutoDial)
        writeFlags(out, s, kAutoDialFlags);
    else if (carried)
        writeFlags(out, *carried, kAutoDialFlags);
    return xmlRecordDocument(kRoot, kNode, out);
}

bool writeDialSetup(const QString& path, const DialSetup& setup, DialWindow window)
{
    // Has to be read before the write replaces the file. An existing file that is not well-formed
    // gives default settings, so the carried flags are then written as "否".
    std::optional<DialSetup> carried;
    if (QFile::exists(path))
        carried = readDialSetup(path);
    return qv::writePrivateFile(path, dialSetupXml(setup, window, carried ? &*carried : nullptr));
}

// Only ASCII digits pass, so full-width ones are refused. A "*" is taken for Prefix in DialUp and
// OnlyDial, but not for AreaCode and not in AutoDial.
bool dialFieldAccepts(DialWindow window, DialField field, QChar c)
{
    if ((c >= u'0' && c <= u'9') || c == u',')
        return true;
    return window != DialWindow::AutoDial && field == DialField::Prefix && (c == u'*' || c == u'#');
}

bool isMobileNumber(const QString& number)
{
    // A leading "0" or "+86" already makes the match fail, and dialStrings then handles the number
    // as a landline one.
    static const QRegularExpression re(u"^1[3-9]\\d{9}$"_s);
    return re.match(number).hasMatch();
}

DialStrings dialStrings(DialWindow window, const DialSetup& setup, const QString& n, const QString& areaCodeRaw,
                        const std::optional<MobileOrigin>& origin)
{
    const QString L = setup.localAreaCode.trimmed();
    const QString O = setup.deskOutside.trimmed();
    const QString D = setup.deskLongDistance.trimmed();
    const QString M = setup.mobileLongDistance.trimmed();
    const QString Ml = setup.mobileLocal.trimmed();
    const QString A = areaCodeRaw.trimmed();
    const bool mobile = isMobileNumber(n);

    DialStrings r;
    // a mobile number registered in another town than L goes to the memo
    auto originElsewhere = [&] {
        if (origin && origin->areaCode != L)
            r.memo = n + u':' + origin->city;
        return origin && origin->areaCode != L;
    };

    switch (window) {
    case DialWindow::DialUp:
        // The origin decides only while A is empty and L is set. Otherwise the two codes are
        // compared, for mobile numbers too, and two empty ones count as local.
        if (mobile && !L.isEmpty() && A.isEmpty())
            r.local = origin && !originElsewhere();
        else
            r.local = A == L;
        break;
    case DialWindow::OnlyDial:
        // A mobile number of unknown origin is not local here, whereas AutoDial below takes it as
        // local.
        if (mobile)
            r.local = origin && !originElsewhere();
        else
            r.local = A.isEmpty() || A == L;
        break;
    case DialWindow::AutoDial:
        if (!mobile) {
            r.local = false;
            return r; // landline numbers are not dialed by the batch dialer
        }
        r.local = !originElsewhere();
        break;
    }

    if (r.local) {
        r.desk = O + n;
        r.mobile = Ml + n;
    } else if (!mobile) {
        // With O "9", D and M empty, A "021" and n "5551234", the desk string is "90215551234" and
        // the mobile one "0215551234".
        r.desk = O + D + A + n;
        r.mobile = M + A + n;
    } else {
        // On the desk line an out-of-town mobile number gets a "0" in front: O "9" and D "17" give
        // "9170" and then n. On the mobile side only OnlyDial with a prefix adds it, so M "17"
        // gives "170" and n there, but "17" and n in the other windows. AutoDial leaves desk at
        // none.
        if (window != DialWindow::AutoDial)
            r.desk = O + D + u'0' + n;
        r.mobile = window == DialWindow::OnlyDial && !M.isEmpty() ? M + u'0' + n : M + n;
    }
    return r;
}

} // namespace qv::tel
