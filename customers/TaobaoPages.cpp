/*
 * Turns the copied text of an order page into buyer values and then into a decision. pageKindOf
 * picks the kind by marker words, and readPage hands the text to the one reader for that kind,
 * which fills a PageValues by regular expressions. A pattern that does not match leaves its value
 * empty, so the later steps test for empty strings rather than for errors. planCapture then checks
 * the values, looks for a stored customer through checkRepeatTaobao and returns a message, an
 * existing customer or a question, which captureQuestion words. The database is touched only by
 * that look-up.
 */
#include "TaobaoPages.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

using RE = QRegularExpression;
// "." across line breaks is the pages' rule; each kind adds its own options
constexpr auto kDot = RE::DotMatchesEverythingOption;
// HTML tag and attribute names may come in either case, so the source patterns ignore case; the
// displayed text has no tags and does without.
constexpr auto kSource = RE::DotMatchesEverythingOption | RE::CaseInsensitiveOption;

// The short form ends without a line break, so callers that append difference lines add the breaks
// themselves; the long form already ends with an empty line.
const QString kKnownShort = u"该记录已存在。\r\n若资料不全，请手工补充。"_s;
const QString kKnownLong = u"该记录已存在。若资料不全，请手工补充。\r\n\r\n"_s;

// Group n of the first match, trimmed; empty without a match.
QString grab(const RE& re, const QString& text, int n = 1)
{
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(n).trimmed() : QString();
}

// Drops blanks inside the text too, not just at the ends: "文三路 1 号" becomes "文三路1号". isSpace also
// covers line breaks and the full-width blank.
QString withoutBlanks(QString s)
{
    s.removeIf([](QChar c) { return c.isSpace(); });
    return s;
}

// The address text split into province, city, county and street (failing that
// province, city and street) by the two patterns given; then the address composed.
void splitAddress(const QString& text, const RE& four, const RE& three, PageValues& v, bool blanklessStreet)
{
    // Four parts must be tried first: the three-part pattern matches such a text as well, and its
    // greedy last group would take the county into the street. When neither matches, province and
    // city keep what the caller read before, for example from the account block.
    if (const auto m = four.match(text); m.hasMatch()) {
        v.province = m.captured(1).trimmed();
        v.city = m.captured(2).trimmed();
        v.county = m.captured(3).trimmed();
        v.street = m.captured(4).trimmed();
    } else if (const auto m3 = three.match(text); m3.hasMatch()) {
        v.province = m3.captured(1).trimmed();
        v.city = m3.captured(2).trimmed();
        v.street = m3.captured(3).trimmed();
    }
    // Done before composing, so that the composed address carries the blankless street too.
    if (blanklessStreet)
        v.street = withoutBlanks(v.street);
    v.address = composeAddress(v.province, v.city, v.county, v.street);
}

// The receiving address of a Taobao page: five parts (receiver, mobile, telephone,
// address text, post code), failing that four (no telephone). The address text as
// matched: its split needs the blanks it ends with.
bool receivingAddress(const QString& text, const RE& five, const RE& four, PageValues& v, QString& addressText)
{
    // Five parts come first because the four-part pattern also fits them: with
    // "name，mobile，telephone，address，310000" its third group would run on and hold
    // "telephone，address".
    if (const auto m = five.match(text); m.hasMatch()) {
        v.receiver = m.captured(1).trimmed();
        v.mobile = m.captured(2).trimmed();
        v.tel = m.captured(3).trimmed();
        addressText = m.captured(4);
        v.postCode = m.captured(5).trimmed();
        return true;
    }
    if (const auto m = four.match(text); m.hasMatch()) {
        v.receiver = m.captured(1).trimmed();
        v.mobile = m.captured(2).trimmed();
        addressText = m.captured(3);
        v.postCode = m.captured(4).trimmed();
        return true;
    }
    // Without a match neither v nor addressText has been changed, so the caller keeps its account
    // values.
    return false;
}

void readSource(const QString& text, PageValues& v)
{
    // The seller heading is tested first, so a source holding both headings counts as the
    // seller's.
    if (text.contains(u"<h3>卖家信息</h3>"_s, Qt::CaseInsensitive))
        v.party = PageParty::Seller;
    else if (text.contains(u"<h4>买家信息</h4>"_s, Qt::CaseInsensitive))
        v.party = PageParty::Buyer;
    else {
        v.party = PageParty::NoPage;
        return;
    }
    static const RE kNick(u"<span class=\"nickname\">(.+?)</span>"_s, kSource);
    static const RE kTrueName(u"真实姓名：\\n?.*?<span class=\"name\">(.+?)</span>"_s, kSource);
    static const RE kBuyerCity(u"所在地区：\\s*<span class=\"city\">(.+?)\\s+(.+?)</span>"_s, kSource);
    static const RE kSellerCity(u"<dt>城市：</dt>.*?<dd>(.+?)\\s(.+?)</dd>"_s, kSource);
    static const RE kEmail(u"邮件：.*?<span>(.+?)</span></a>"_s, kSource);
    static const RE kTel(u"联系电话：\\s*<span  class=\"tel\" >(.+?)</span>"_s, kSource);
    v.wangwang = grab(kNick, text);
    v.trueName = grab(kTrueName, text);
    // Both patterns capture the province as group 1 and the city as group 2, so the same two grabs
    // serve either party.
    const RE& city = v.party == PageParty::Buyer ? kBuyerCity : kSellerCity;
    v.province = grab(city, text, 1);
    v.city = grab(city, text, 2);
    v.email = grab(kEmail, text);
    v.tel = grab(kTel, text);
    // A seller page yields account values only; receiver, mobile and the address parts stay empty.
    if (v.party != PageParty::Buyer)
        return;
    static const RE kFive(
        u"<th>收货地址：</th>.*?<td>(.+?)，\\s*(.+?)，\\s*(.+?)，\\s*(.+?)，\\s*(\\d{6})</td>"_s, kSource);
    static const RE kFour(u"<th>收货地址：</th>.*?<td>(.+?)，\\s*(.+?)，\\s*(.+?)，\\s*(\\d{6})</td>"_s, kSource);
    // Both splits need a blank after the street, since the greedy last group runs to the last
    // blank. "浙江省 杭州市 西湖区 文三路 1 号 " gives the street "文三路 1 号"; without the final blank it would
    // be cut to "文三路 1". This is why the address text arrives untrimmed.
    static const RE kSplitFour(u"(.*?)\\s(.*?)\\s(.*?)\\s(.*)\\s"_s, kSource);
    static const RE kSplitThree(u"(.*?)\\s(.*?)\\s(.*)\\s"_s, kSource);
    // The five-part form overwrites tel, and a blank telephone there trims to nothing; this copy
    // of the account block's number is then put back. The four-part form does not touch tel.
    const QString sellerTel = v.tel;
    QString addressText;
    if (receivingAddress(text, kFive, kFour, v, addressText)) {
        // the buyer page's telephone is the receiver's, when the address names one
        if (v.tel.isEmpty())
            v.tel = sellerTel;
        splitAddress(addressText, kSplitFour, kSplitThree, v, false);
    }
}

void readShown(const QString& text, PageValues& v)
{
    static const RE kBuyer(u"买家信息.+?昵称："_s, kDot);
    static const RE kSeller(u"卖家信息.+?昵称："_s, kDot);
    // A heading counts only when the label "昵称：" follows it somewhere later in the text. With both
    // blocks present the seller wins, as in the source reader.
    const bool seller = kSeller.match(text).hasMatch();
    const bool buyer = kBuyer.match(text).hasMatch();
    const bool account = seller || buyer;
    // NoPage is not used for displayed text: without an account block it is taken as a buyer's,
    // and only the receiving address is read.
    v.party = seller ? PageParty::Seller : PageParty::Buyer;
    if (account) {
        static const RE kNick(u"昵称：\\s*(.+?)旺旺.+?\\s"_s, kDot);
        static const RE kTrueName(u"真实姓名：\\s*(.+?)\\s"_s, kDot);
        static const RE kBuyerCity(u"所在地区：\\s*(.+?)\\s(.+?)\\s"_s, kDot);
        static const RE kSellerCity(u"城市：\\s*(.+?)\\s(.+?)\\s"_s, kDot);
        static const RE kEmail(u"邮件：\\s*(.+?)发站内信"_s, kDot);
        static const RE kAlipay(u"支\\s*付\\s*宝：\\s*(.+?)\\s(.+?)\\s"_s, kDot);
        static const RE kTel(u"联系电话：\\s*(.+?)邮件"_s, kDot);
        v.wangwang = grab(kNick, text);
        v.trueName = grab(kTrueName, text);
        const RE& city = seller ? kSellerCity : kBuyerCity;
        v.province = grab(city, text, 1);
        v.city = grab(city, text, 2);
        v.email = grab(kEmail, text);
        v.alipay = grab(kAlipay, text);
        v.tel = grab(kTel, text);
    }
    // An Alipay account may itself be an e-mail address; it stands in when the page gives no
    // separate one. This runs before the seller's return, so it serves both parties.
    if (v.email.isEmpty() && v.alipay.contains(u'@'))
        v.email = v.alipay;
    if (seller)
        return;
    // A page with a changed address may show the old one as well. Plain "收货地址：" would match
    // whichever comes first, so the new label is required when it is present. The patterns depend
    // on this prefix and so cannot be static like the others.
    const QString lead = text.contains(u"新收货地址："_s) ? u"新"_s : QString();
    const RE five(lead + u"收货地址：\\s*(.+?)，\\s*(.+?)，\\s*(.+?)，\\s*(.+?)，\\s*(\\d{6})"_s, kDot);
    const RE four(lead + u"收货地址：\\s*(.+?)，\\s*(.+?)，\\s*(.+?)，\\s*(\\d{6})"_s, kDot);
    const QString accountTel = v.tel;
    QString addressText;
    if (receivingAddress(text, five, four, v, addressText)) {
        if (v.tel.isEmpty())
            v.tel = accountTel;
        if (account) {
            static const RE kSplitFour(u"(.*?)\\s(.*?)\\s(.*?)\\s(.*)\\s"_s, kDot);
            static const RE kSplitThree(u"(.*?)\\s(.*?)\\s(.*)\\s"_s, kDot);
            splitAddress(addressText, kSplitFour, kSplitThree, v, false);
        } else {
            // copied without the account block: the address text ends the match
            static const RE kSplitFour(u"(.*?)\\s(.*?)\\s(.*?)\\s(.*)$"_s, kDot);
            static const RE kSplitThree(u"(.*?)\\s(.*?)\\s(.*)$"_s, kDot);
            // Here the text is trimmed and the patterns end in $, so no closing blank is needed:
            // "浙江省 杭州市 西湖区 文三路 1 号" splits fully, and the street is stored as "文三路1号".
            splitAddress(addressText.trimmed(), kSplitFour, kSplitThree, v, true);
        }
    }
    // Cuts the country prefix, so "86-13912345678" becomes "13912345678", the form the customer
    // look-up is then given.
    if (v.mobile.startsWith(u"86-"_s))
        v.mobile = v.mobile.mid(3);
}

void readJinhe(const QString& text, PageValues& v)
{
    // With MultilineOption $ also matches at the end of a line, so each lazy group stops with its
    // own line instead of running to the end of the text.
    constexpr auto kLines = RE::DotMatchesEverythingOption | RE::MultilineOption;
    static const RE kReceiver(u"收货人：\\s+?(.+?)$"_s, kLines);
    static const RE kPhone(u"电   话：\\s+?(.+?)$"_s, kLines);
    static const RE kAddress(u"地   址：\\s+?(.+?)$"_s, kLines);
    // every mobile prefix from 13 to 19, an optional 0 in front
    static const RE kMobile(u"^0?1[3-9]\\d{9}$"_s);
    static const RE kSplitFour(u"(.+?)\\s+?(.+?)\\s+?(.+?)\\s+?(.+?)$"_s, kDot);
    static const RE kSplitThree(u"(.+?)\\s+?(.+?)\\s+?(.+?)$"_s, kDot);
    v.receiver = grab(kReceiver, text);
    const QString phone = grab(kPhone, text);
    const QString addressText = grab(kAddress, text);
    // The page has a single phone, so only one of mobile and tel is filled. "013912345678" passes
    // as a mobile number and keeps its 0; an empty phone fails the test and leaves both fields
    // empty.
    v.phoneIsMobile = kMobile.match(phone).hasMatch();
    (v.phoneIsMobile ? v.mobile : v.tel) = phone;
    splitAddress(addressText, kSplitFour, kSplitThree, v, false);
    // An empty street means that neither split matched; the composed address would then be built
    // from empty parts, so the page's own line is kept whole.
    if (v.street.isEmpty())
        v.address = addressText;
}

void readAiyong(const QString& text, PageValues& v)
{
    // the tool's lines end with a carriage return; text copied here may end them
    // with a line feed as well or instead
    static const RE kName(u"姓名：(?:\\r\\n|\\r|\\n)(.+?)(?:\\r|\\n)"_s, kDot);
    static const RE kPhone(u"联系电话：(?:\\r\\n|\\r|\\n)(.+?)(?:\\r|\\n)"_s, kDot);
    static const RE kAddress(u"地址：(?:\\r\\n|\\r|\\n)(.+?),"_s, kDot);
    static const RE kMobile(u"^0?1[3-9]\\d{9}$"_s);
    v.receiver = grab(kName, text);
    const QString phone = grab(kPhone, text);
    // The address runs to the first ASCII comma, possibly over several lines, and loses its blanks
    // and line breaks: "浙江省 杭州市 文三路1号,310000" gives "浙江省杭州市文三路1号". It is not split, so province,
    // city, county and street stay empty.
    v.address = withoutBlanks(grab(kAddress, text));
    v.phoneIsMobile = kMobile.match(phone).hasMatch();
    (v.phoneIsMobile ? v.mobile : v.tel) = phone;
}

void readPinduoduo(const QString& text, PageValues& v)
{
    // InvertedGreedinessOption makes each * and ? lazy, so the name ends at the first 11-digit
    // number starting with 1 instead of the last. For "张三 013912345678" the name is "张三" and the
    // mobile "13912345678", the leading 0 falling to the optional 0. One pattern covers the whole
    // block: if a label is absent, nothing is read, and planCapture reports the empty mobile.
    static const RE kOrder(u"收货信息.*收件人(.*)0?(1\\d{10}).*联系地址(.*)复制.*联系买家"_s,
                           RE::DotMatchesEverythingOption | RE::InvertedGreedinessOption);
    const auto m = kOrder.match(text);
    if (!m.hasMatch())
        return;
    v.receiver = m.captured(1).trimmed();
    v.mobile = m.captured(2).trimmed();
    v.address = m.captured(3).trimmed();
}

QString line(const QString& caption, const QString& value) { return u"\r\n"_s + caption + value; }

} // namespace

// The order of the tests matters, because the markers overlap and the first hit decides.
PageKind pageKindOf(const QString& text)
{
    // Lower case matters for the tag in the first marker; the Chinese words are the same either
    // way.
    const QString lower = text.toLower();
    if (lower.contains(u"<th>收货地址：</th>"_s))
        return PageKind::TaobaoSource;
    // Such a page can also contain "收货地址：", which the next test would take for a Taobao page, so
    // it has to be caught here. The later test on "我的今合" alone serves texts without that label.
    if (text.contains(u"我的今合"_s) && text.contains(u"地   址："_s) && text.contains(u"收货地址："_s))
        return PageKind::Jinhe;
    if (lower.contains(u"收货地址："_s))
        return PageKind::TaobaoShown;
    if (text.contains(u"我的今合"_s))
        return PageKind::Jinhe;
    if (text.contains(u"爱用交易"_s) && text.contains(u"姓名："_s))
        return PageKind::Aiyong;
    if (text.contains(u"收货信息"_s) && text.contains(u"联系买家"_s) && text.contains(u"复制"_s))
        return PageKind::Pinduoduo;
    return PageKind::None;
}

PageValues readPage(const QString& text, PageKind kind)
{
    PageValues v;
    v.kind = kind;
    switch (kind) {
    case PageKind::None: break;
    case PageKind::TaobaoSource: readSource(text, v); break;
    case PageKind::TaobaoShown: readShown(text, v); break;
    case PageKind::Jinhe: readJinhe(text, v); break;
    case PageKind::Aiyong: readAiyong(text, v); break;
    case PageKind::Pinduoduo: readPinduoduo(text, v); break;
    }
    return v;
}

// The comparison is exact, so a blank more or less counts as a difference. Each difference gives
// an old and a new line, each led by a line break; equal values give an empty string.
QString differenceLines(const KnownBuyer& stored, const PageValues& v, bool withTel)
{
    QString s;
    if (v.address != stored.companyAddress)
        s += line(u"原地址："_s, stored.companyAddress) + line(u"新地址："_s, v.address);
    if (withTel && v.tel != stored.contactTel)
        s += line(u"原联系电话："_s, stored.contactTel) + line(u"新联系电话："_s, v.tel);
    if (v.receiver != stored.customName)
        s += line(u"原收货人姓名："_s, stored.customName) + line(u"新收货人姓名："_s, v.receiver);
    return s;
}

QString trueNameQuestion() { return u"收货人姓名与支付宝姓名不同，要导入Email和淘宝旺旺账户吗？"_s; }

CapturePlan planCapture(const QSqlDatabase& db, const PageValues& v)
{
    CapturePlan p;
    p.values = v;
    // Both helpers fill the plan by reference and return a copy of it, so returning their result
    // sets flow, text and icon and ends the decision in one step.
    const auto message = [&p](const QString& text, MbIcon icon = MbIcon::Warning) {
        p.flow = CapturePlan::Flow::Message;
        p.message = text;
        p.icon = icon;
        return p;
    };
    const auto existing = [&p](const KnownBuyer& k, const QString& text, MbIcon icon) {
        p.flow = CapturePlan::Flow::Existing;
        p.customId = k.customId;
        p.message = text;
        p.icon = icon;
        return p;
    };
    const bool source = v.kind == PageKind::TaobaoSource;
    switch (v.kind) {
    case PageKind::None: return p;
    case PageKind::TaobaoSource:
    case PageKind::TaobaoShown:
        if (v.party == PageParty::NoPage)
            return message(u"请将鼠标移动到\"交易详情\"页面的空白处再操作。"_s);
        if (v.party == PageParty::Seller) {
            // A seller page has no receiver, so the true name and the telephone are looked up,
            // with the mobile left empty.
            if (const auto k = checkRepeatTaobao(db, v.trueName, QString(), v.tel))
                return existing(*k, kKnownShort, source ? MbIcon::Warning : MbIcon::Information);
        } else {
            // One of the three is enough to go on; the message appears only when name, mobile and
            // telephone are all missing.
            if (v.receiver.isEmpty() && v.mobile.isEmpty() && v.tel.isEmpty())
                return message(source ? u"没有发现收货人信息，如果不是销售虚拟商品，请确定您正在使用的浏览器在IE内核兼容模式下运行。"_s
                                      : u"没有发现收货人信息，如果不是销售虚拟商品，请确定您正在使用的浏览器在IE内核兼容模式下运行，"
                                        u"非IE浏览器请点“收货和物流信息”标签，再按CTRL+F2操作。"_s);
            if (const auto k = checkRepeatTaobao(db, v.receiver, v.mobile, v.tel)) {
                if (source)
                    return existing(*k, kKnownShort, MbIcon::Warning);
                return existing(*k, kKnownLong + differenceLines(*k, v, true), MbIcon::Information);
            }
            // Reached only when no stored customer was found. A page without a true name raises no
            // question, since there is nothing to compare.
            p.askTrueName = !v.trueName.isEmpty() && v.trueName != v.receiver;
        }
        p.flow = CapturePlan::Flow::AskNew;
        return p;
    case PageKind::Jinhe:
        if (v.receiver.isEmpty() && v.mobile.isEmpty() && v.tel.isEmpty() && v.address.isEmpty())
            return message(u"没有发现今合网的收货人信息，请在订单详情页按CTRL+F2操作。"_s);
        if (const auto k = checkRepeatTaobao(db, v.receiver, v.mobile, v.tel))
            return existing(*k, kKnownShort + u"\r\n\r\n"_s + differenceLines(*k, v, true), MbIcon::Warning);
        p.flow = CapturePlan::Flow::AskNew;
        return p;
    case PageKind::Aiyong:
        // a desk number is not looked up
        if (v.phoneIsMobile)
            if (const auto k = checkRepeatTaobao(db, QString(), v.mobile, QString()))
                return existing(*k, kKnownLong + differenceLines(*k, v, false), MbIcon::Information);
        p.flow = CapturePlan::Flow::AskNew;
        return p;
    case PageKind::Pinduoduo:
        // Set ahead of the checks, so that the message, the existing customer and the question
        // alike leave the main window where it is.
        p.restoreMain = false;
        if (v.mobile.isEmpty())
            return message(u"没有发现拼多多的收货人信息，请在订单详情页按CTRL+F2操作。"_s);
        // This reader fills no telephone, so none is looked up, and the difference lines leave it
        // out; otherwise a stored number would appear as changed to nothing.
        if (const auto k = checkRepeatTaobao(db, v.receiver, v.mobile, QString()))
            return existing(*k, kKnownShort + u"\r\n"_s + differenceLines(*k, v, false), MbIcon::Warning);
        p.flow = CapturePlan::Flow::AskNew;
        return p;
    }
    return p;
}

QString captureQuestion(const CapturePlan& plan)
{
    const PageValues& v = plan.values;
    // Only the two Taobao readers set Seller; the other kinds keep the default Buyer and go on to
    // the buyer's wording.
    if (v.party == PageParty::Seller)
        return u"您确定要把以下卖家资料导入到客户资料库中吗？\r\n\r\n淘宝旺旺账号："_s + v.wangwang +
               line(u"姓名："_s, v.trueName) + line(u"省份："_s, v.province) + line(u"城市："_s, v.city) +
               line(u"Email："_s, v.email) + line(u"联系电话："_s, v.tel);
    QString s = u"您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名："_s + v.receiver;
    // These two kinds have no split address, so they return early, without the province, city and
    // county lines.
    switch (v.kind) {
    case PageKind::Aiyong:
        return s + line(u"收货人电话："_s, v.phoneIsMobile ? v.mobile : v.tel) + line(u"收货人地址："_s, v.address);
    case PageKind::Pinduoduo: return s + line(u"收货人手机："_s, v.mobile) + line(u"收货人地址："_s, v.address);
    default: break;
    }
    s += line(u"收货人手机："_s, v.mobile) + line(u"收货人电话："_s, v.tel) + line(u"收货人省份："_s, v.province) +
         line(u"收货人城市："_s, v.city) + line(u"收货人区县："_s, v.county);
    // Post code, Wangwang account and e-mail are not read from this kind of page, so their lines
    // are left out.
    if (v.kind == PageKind::Jinhe)
        return s + line(u"收货人地址："_s, v.address);
    return s + line(u"收货人邮编："_s, v.postCode) + line(u"收货人地址："_s, v.address) +
           line(u"淘宝旺旺账号："_s, v.wangwang) + line(u"Email："_s, v.email);
}

} // namespace qv::customers
