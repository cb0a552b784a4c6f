/*
 * Builds two texts from a sale: a JSON copy of its lines and the after-sale SMS. saleCopyText only
 * formats the lines it is given. For the SMS, afterSaleSmsText reads the settings and the template
 * from the program folder, then fillAfterSaleSms replaces the placeholders, taking the form of
 * address from smsSalutation. An empty result means there is no text to offer.
 */
#include "SaleCopySms.h"

#include "RetailConfig.h"

#include <QFileInfo>

namespace qv::sales {

using namespace Qt::StringLiterals;

namespace {

// Fixed notation with a point whatever the system's locale, so the result is also a valid JSON
// number; 1234567.5 gives 1234567.50 and no exponent.
QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

// The text between the quotes of a JSON string.
QString jsonEscaped(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"': out += u"\\\""_s; break;
        case u'\\': out += u"\\\\"_s; break;
        case u'\b': out += u"\\b"_s; break;
        case u'\f': out += u"\\f"_s; break;
        case u'\n': out += u"\\n"_s; break;
        case u'\r': out += u"\\r"_s; break;
        case u'\t': out += u"\\t"_s; break;
        default:
            if (c.unicode() < 0x20)
                out += u"\\u%1"_s.arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString firstCharacter(const QString& name)
{
    if (name.isEmpty())
        return {};
    // A character outside the basic plane takes two QChars, a surrogate pair; cutting after one
    // would leave half a character.
    return name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
}

} // namespace

QString saleCopyText(const std::vector<SaleCopyLine>& lines)
{
    // The old text put the bar code in as stored; a code holding a quote, a
    // backslash or a control character then made the whole text unreadable.
    QString out = u"{\"bvsaledata\":["_s;
    bool first = true;
    for (const SaleCopyLine& l : lines) {
        if (!first)
            out += u",\r\n"_s;
        first = false;
        // All five values go into one arg call, which replaces the markers in a single pass. With
        // chained calls a bar code containing "%2" would be taken for a marker.
        out += u"{\"bar\":\"%1\" ,\"price\":%2, \"amount\":%3,\"salemoney\":%4,\"point\":%5}"_s.arg(
            jsonEscaped(l.bar), twoDecimals(l.price), twoDecimals(l.amount), twoDecimals(l.money),
            twoDecimals(l.point));
    }
    out += u"]}"_s;
    return out;
}

QString smsSalutation(int nameType, const QString& name, const QString& sex, const QString& position)
{
    const QString first = firstCharacter(name);
    const QString pos = position.isEmpty() ? u"经理"_s : position;
    const bool man = sex == u"男"_s, woman = sex == u"女"_s;
    auto titled = [&](const QString& who, const QString& forWoman) {
        // When sex is neither "男" nor "女" the name stands without a title.
        return man ? who + u"先生"_s : woman ? who + forWoman : who;
    };
    switch (nameType) {
    case 0: return name;
    case 1: return name + pos;
    case 2: return titled(name, u"小姐"_s);
    case 3: return titled(name, u"女士"_s);
    case 4: return first + pos;
    case 5: return titled(first, u"小姐"_s);
    case 6: return titled(first, u"女士"_s);
    case 7: return titled(first, u"姐"_s);
    default: return {};
    }
}

QString fillAfterSaleSms(const QString& templ, int nameType, const AfterSaleSms& sale)
{
    QStringList details;
    for (const SmsSaleLine& l : sale.lines)
        details << l.goodsName + l.quantity + l.unit + (l.remark.isEmpty() ? QString() : u"("_s + l.remark + u")"_s);
    QString text = templ;
    text.replace(u"[称呼]"_s, smsSalutation(nameType, sale.name, sale.sex, sale.position));
    text.replace(u"[目前积分]"_s, twoDecimals(sale.nowPoint));
    text.replace(u"[积分]"_s, sale.points);
    text.replace(u"[金额]"_s, sale.money);
    // The details go in last, so a goods name or remark that contains a placeholder's text is not
    // replaced itself.
    text.replace(u"[产品明细]"_s, details.join(u"，"_s));
    return text;
}

QString afterSaleSmsText(const QString& folder, const AfterSaleSms& sale)
{
    const goods::RetailConfig c = goods::readRetailConfig(folder);
    if (!c.isUseSms)
        return {};
    // without the file the SMS starts empty (the settings window offers its default)
    if (!QFileInfo::exists(goods::smsTemplatePath(folder)))
        return {};
    return fillAfterSaleSms(goods::readSmsTemplate(folder), c.nameType, sale);
}

} // namespace qv::sales
