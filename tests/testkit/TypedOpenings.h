/*
 * Turns the typed opening structs into maps of named values and registers fakes that hand those
 * maps to a test in place of a window. When the code under test opens something, the registered
 * lambda gets the struct, overload resolution picks its asMap, and the map goes to the test's
 * function or is appended to its lists. In general a key is present only when the member differs
 * from its "not given" value, so a test can compare whole maps; the members stored regardless are
 * the exceptions to know. The asMap overloads must stand above fakeOpening and recordOpening,
 * since their templates would not find later ones.
 */
#pragma once
// Fakes of the typed openings for tests of their callers: each opening is recorded
// with its window's class and its arguments by name (the customer editor: customId,
// nodeId, CustomNo, caption, page, otherPage, lookOnly and, for a call, incallNum,
// incallKind, incallSearch, incallNew, the new caller's columns, stayOnTop, popOffset
// and the record* values of the pane; the customer list: bookFlag, printCover, E_num,
// E_CustomNo, locate, rec*, stayOnTop, period, first, last; the other windows their
// members by name, those left at their defaults out).
#include "FinanceOpenings.h"
#include "GoodsOpenings.h"
#include "Openings.h"
#include "SalesOpenings.h"
#include "SmsOpenings.h"
#include "WindowOpeners.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace qvtest {

// Ids and pages count as given from 0 upwards: a customId of 0 is stored, while -1 leaves no key.
// Empty strings leave no key either, so a test cannot tell an empty caption from one never set.
inline QVariantMap asMap(const qv::OpenCustomerEditor& o)
{
    QVariantMap m;
    const auto text = [&m](const char* k, const QString& v) {
        if (!v.isEmpty())
            m.insert(QLatin1StringView(k), v);
    };
    if (o.customId >= 0)
        m.insert(QStringLiteral("customId"), o.customId);
    if (o.nodeId >= 0)
        m.insert(QStringLiteral("nodeId"), o.nodeId);
    text("CustomNo", o.customNo);
    text("caption", o.caption);
    if (o.page >= 0)
        m.insert(QStringLiteral("page"), o.page);
    if (o.otherPage >= 0)
        m.insert(QStringLiteral("otherPage"), o.otherPage);
    if (o.lookOnly)
        m.insert(QStringLiteral("lookOnly"), true);
    // Any call brings stayOnTop and popOffset into the map, even when every text of the call is
    // empty and the offset is 0; without a call neither key exists.
    if (const auto& c = o.incall) {
        m.insert(QStringLiteral("stayOnTop"), true);
        text("incallNum", c->number);
        // The kind depends on the number: a call with an empty number gets no incallKind, whatever
        // its mobile flag says.
        if (!c->number.isEmpty())
            m.insert(QStringLiteral("incallKind"), c->mobile ? QStringLiteral("mobile") : QStringLiteral("desk"));
        text("incallSearch", c->search);
        if (c->newCaller)
            m.insert(QStringLiteral("incallNew"), true);
        text("MobileNo", c->mobileNo);
        text("MobileType", c->mobileType);
        text("ContactTel", c->contactTel);
        text("userDefField3", c->areaCode);
        if (c->telChanged)
            m.insert(QStringLiteral("telChanged"), true);
        if (c->mobileChanged)
            m.insert(QStringLiteral("mobileChanged"), true);
        text("mobile2City", c->mobile2City);
        m.insert(QStringLiteral("popOffset"), c->popOffset);
        // A recording is looked at only inside a call. Its first two values are stored even when
        // empty, which shows that a recording was passed; the other three only when they hold
        // text.
        if (const auto& r = c->recording) {
            m.insert(QStringLiteral("recordIncall"), r->incall);
            m.insert(QStringLiteral("recordFromto"), r->fromTo);
            text("recordPostCode", r->postCode);
            text("recordTelNo", r->telNo);
            text("recordMobileNo", r->mobileNo);
        }
    }
    // All three keys appear together, empty values included, so a test can tell new fields passed
    // blank from none passed.
    if (const auto& n = o.newFields) {
        m.insert(QStringLiteral("newCustomName"), n->customName);
        m.insert(QStringLiteral("newMobileNo"), n->mobileNo);
        m.insert(QStringLiteral("newMobileType"), n->mobileType);
    }
    return m;
}

inline QVariantMap asMap(const qv::OpenCustomerList& o)
{
    QVariantMap m;
    const auto text = [&m](const char* k, const QString& v) {
        if (!v.isEmpty())
            m.insert(QLatin1StringView(k), v);
    };
    // This asks whether the optional is set, not what it holds: a set value of false or zero is
    // still stored, and only an unset one leaves no key. The same goes for printCover below.
    if (o.bookFlag)
        m.insert(QStringLiteral("bookFlag"), *o.bookFlag);
    if (o.printCover)
        m.insert(QStringLiteral("printCover"), *o.printCover);
    text("E_num", o.phone);
    text("E_CustomNo", o.customNo);
    if (o.locate >= 0)
        m.insert(QStringLiteral("locate"), o.locate);
    text("recIncall", o.recIncall);
    text("recFromto", o.recFromto);
    text("recAutoLoad", o.recAutoLoad);
    if (o.stayOnTop)
        m.insert(QStringLiteral("stayOnTop"), true);
    text("period", o.period);
    if (o.first.isValid())
        m.insert(QStringLiteral("first"), o.first);
    if (o.last.isValid())
        m.insert(QStringLiteral("last"), o.last);
    text("mobileExact", o.mobileExact);
    // The ids become a list of variants in the order given, with duplicates, zeros and negatives
    // kept. An empty list leaves no key.
    if (!o.customIds.isEmpty()) {
        QVariantList ids;
        for (int id : o.customIds)
            ids << id;
        m.insert(QStringLiteral("customIds"), ids);
    }
    return m;
}

namespace maps {
// Null and empty strings are treated alike: neither leaves a key.
inline void text(QVariantMap& m, const char* k, const QString& v)
{
    if (!v.isEmpty())
        m.insert(QLatin1StringView(k), v);
}
// A default-constructed QDate is invalid and so leaves no key; a period with one open end shows
// only the other date.
inline void date(QVariantMap& m, const char* k, const QDate& v)
{
    if (v.isValid())
        m.insert(QLatin1StringView(k), v);
}
// False is recorded as a missing key, which value(k).toBool() also reads as false. An expected map
// must therefore leave the key out, not hold false.
inline void flag(QVariantMap& m, const char* k, bool v)
{
    if (v)
        m.insert(QLatin1StringView(k), true);
}
// 0 is a given id here: 0 is stored, -1 is not.
inline void id(QVariantMap& m, const char* k, int v)
{
    if (v >= 0)
        m.insert(QLatin1StringView(k), v);
}
} // namespace maps

// An opening without arguments.
template <class Open>
QVariantMap asMap(const Open&)
{
    // The non-template overloads win for their own types, so this takes whatever is left. An
    // opening that has members but no overload compiles too and is recorded with an empty map.
    return {};
}

// customId is text here and in the sale list, but a number in the customer sales and the card
// windows, so an expected map needs the matching type.
inline QVariantMap asMap(const qv::OpenSaleEntry& o)
{
    QVariantMap m;
    maps::text(m, "saleNo", o.saleNo);
    maps::text(m, "customId", o.customId);
    maps::flag(m, "returnGoods", o.returnGoods);
    maps::text(m, "caption", o.caption);
    return m;
}

inline QVariantMap asMap(const qv::OpenSaleDetail& o)
{
    QVariantMap m;
    // Only the presence of the filter is recorded, as true; what it holds does not reach the map.
    maps::flag(m, "listFilter", o.listFilter.has_value());
    maps::text(m, "period", o.period);
    maps::id(m, "goodsLibId", o.goodsLibId);
    maps::date(m, "begin", o.begin);
    maps::date(m, "end", o.end);
    maps::text(m, "goodsName", o.goodsName);
    maps::text(m, "goodsNo", o.goodsNo);
    return m;
}

inline QVariantMap asMap(const qv::OpenSaleList& o)
{
    QVariantMap m;
    maps::text(m, "customId", o.customId);
    maps::text(m, "customName", o.customName);
    maps::date(m, "first", o.first);
    maps::date(m, "last", o.last);
    return m;
}

inline QVariantMap asMap(const qv::OpenCustomerSales& o)
{
    QVariantMap m;
    maps::id(m, "customId", o.customId);
    maps::date(m, "begin", o.begin);
    maps::date(m, "end", o.end);
    return m;
}

inline QVariantMap asMap(const qv::OpenAreaSaleStat& o)
{
    QVariantMap m;
    maps::flag(m, "runAtOnce", o.runAtOnce);
    return m;
}

inline QVariantMap asMap(const qv::OpenMonthSaleStat& o)
{
    QVariantMap m;
    // With goods given, all three keys are stored even when blank; without, none is.
    if (o.goods) {
        m.insert(QStringLiteral("edtGoodsName"), o.goods->name);
        m.insert(QStringLiteral("edtGoodsNo"), o.goods->no);
        m.insert(QStringLiteral("edtSize"), o.goods->size);
    }
    maps::flag(m, "thisYear", o.thisYear);
    return m;
}

inline QVariantMap asMap(const qv::OpenPrintExpress& o)
{
    QVariantMap m;
    // A receiver stores all its keys, blank ones included, so an empty value means it was passed
    // empty and a missing key that there was no receiver.
    if (const auto& r = o.receiver) {
        m.insert(QStringLiteral("customName"), r->customName);
        m.insert(QStringLiteral("destination"), r->destination);
        m.insert(QStringLiteral("customProvince"), r->customProvince);
        m.insert(QStringLiteral("customCity"), r->customCity);
        m.insert(QStringLiteral("companyAddress"), r->companyAddress);
        m.insert(QStringLiteral("customCompany"), r->customCompany);
        m.insert(QStringLiteral("contactTel"), r->contactTel);
        m.insert(QStringLiteral("mobileNo"), r->mobileNo);
    }
    maps::flag(m, "selectCustom", o.selectCustom);
    return m;
}

inline QVariantMap asMap(const qv::OpenPayoutEditor& o)
{
    QVariantMap m;
    maps::id(m, "payoutListId", o.payoutListId);
    maps::text(m, "saleNo", o.saleNo);
    maps::text(m, "caption", o.caption);
    return m;
}

inline QVariantMap asMap(const qv::OpenPayoutList& o)
{
    QVariantMap m;
    // A filter left wholly at its defaults adds no key and looks the same as no filter.
    if (const auto& f = o.filter) {
        maps::date(m, "begin", f->from);
        maps::date(m, "end", f->to);
        maps::text(m, "name", f->name);
        if (f->exactName) // an empty one is the blank item
            m.insert(QStringLiteral("exactName"), *f->exactName);
        maps::text(m, "memo", f->memo);
        maps::flag(m, "onlyUnpaid", f->onlyUnpaid);
    }
    maps::text(m, "caption", o.caption);
    return m;
}

inline QVariantMap asMap(const qv::OpenCardTopUp& o)
{
    QVariantMap m;
    maps::id(m, "customId", o.customId);
    // Stored even when zero, so this map is never empty.
    m.insert(QStringLiteral("remainMoney"), o.remainMoney);
    maps::text(m, "caption", o.caption);
    return m;
}

inline QVariantMap asMap(const qv::OpenCardLog& o)
{
    QVariantMap m;
    maps::id(m, "customId", o.customId);
    maps::flag(m, "allMembers", o.allMembers);
    return m;
}

inline QVariantMap asMap(const qv::OpenSendOneSms& o)
{
    QVariantMap m;
    maps::text(m, "caption", o.caption);
    // A set but empty number or message is stored as an empty string, unlike the texts that go
    // through maps::text.
    if (o.mobileNo)
        m.insert(QStringLiteral("mobileNo"), *o.mobileNo);
    if (o.message)
        m.insert(QStringLiteral("message"), *o.message);
    maps::flag(m, "viewOnly", o.viewOnly);
    // the customer of each number; one number's customer also as "customId"
    if (!o.customIds.isEmpty()) {
        QVariantList ids;
        for (int id : o.customIds)
            ids << id;
        m.insert(QStringLiteral("customIds"), ids);
        // Ids {7} give customIds [7] and customId 7; {0} gives only customIds [0]; {7, 8} only
        // customIds [7, 8].
        if (o.customIds.size() == 1 && o.customIds.first() > 0)
            m.insert(QStringLiteral("customId"), o.customIds.first());
    }
    return m;
}

inline QVariantMap asMap(const qv::OpenGroupSend& o)
{
    QVariantMap m;
    maps::flag(m, "fromCustomerList", o.fromCustomerList);
    return m;
}

inline QVariantMap asMap(const qv::OpenEditSms& o)
{
    QVariantMap m;
    maps::text(m, "readySmsId", o.readySmsId);
    maps::text(m, "customName", o.customName);
    maps::text(m, "smsInfo", o.smsInfo);
    maps::text(m, "mobileNo", o.mobileNo);
    return m;
}

inline QVariantMap asMap(const qv::OpenReceivedSms& o)
{
    QVariantMap m;
    maps::text(m, "mobileNo", o.mobileNo);
    maps::text(m, "caption", o.caption);
    return m;
}

inline QVariantMap asMap(const qv::OpenSentSms& o)
{
    QVariantMap m;
    maps::date(m, "first", o.first);
    maps::date(m, "last", o.last);
    maps::text(m, "mobileNo", o.mobileNo);
    maps::text(m, "caption", o.caption);
    return m;
}

inline QVariantMap asMap(const qv::OpenCallList& o)
{
    QVariantMap m;
    maps::text(m, "showSomeone", o.showSomeone);
    // Only 0 counts as not given, so a negative direction would be stored, unlike a negative id.
    if (o.direction != 0)
        m.insert(QStringLiteral("direction"), o.direction);
    maps::text(m, "period", o.period);
    maps::date(m, "first", o.first);
    maps::date(m, "last", o.last);
    return m;
}

inline QVariantMap asMap(const qv::OpenPhoneBookUpload& o)
{
    QVariantMap m;
    maps::text(m, "fileName", o.fileName);
    maps::text(m, "caption", o.caption);
    // Stored whatever its value, so an expected map must hold winPB each time.
    m.insert(QStringLiteral("winPB"), o.winPB);
    return m;
}

inline QVariantMap asMap(const qv::OpenHistorySearch& o)
{
    QVariantMap m;
    maps::text(m, "caption", o.caption);
    maps::date(m, "first", o.first);
    maps::date(m, "last", o.last);
    return m;
}

inline QVariantMap asMap(const qv::OpenCompanyPicker& o)
{
    QVariantMap m;
    maps::text(m, "company", o.company);
    maps::text(m, "ListSameCompany", o.sameCompany);
    return m;
}

// Registers a fake of an opening that hands the window's arguments by name (asMap)
// to f, which gives the opening's result:
//     qvtest::fakeOpening<qv::OpenSaleEntry>([&](QWidget*, const QVariantMap& a) {
//         asked << a.value(u"saleNo"_s).toString();
//         return qv::OpenSaleEntry::Result{.saved = true};
//     });
template <class Open, class F>
void fakeOpening(F f)
{
    // f is copied into the opener and called as const, so a mutable lambda does not compile.
    // Whatever f captures by reference must outlive the last opening, and what it returns must
    // convert to the opening's Result.
    qv::registerOpener<Open>([f](QWidget* p, const Open& o) -> typename Open::Result { return f(p, asMap(o)); });
}

// Registers a fake of an opening that appends the class opened and its arguments;
// onOpen (optional) runs inside, as the window would.
template <class Open>
void recordOpening(QStringList& opened, QList<QVariantMap>& args, std::function<void(QWidget* parent)> onOpen = {})
{
    // The two lists are held by reference and must outlive every opening made through this fake;
    // onOpen is copied. Both lists grow together, so args[i] belongs to opened[i] as long as the
    // test changes them alike.
    qv::registerOpener<Open>([&opened, &args, onOpen](QWidget* p, const Open& o) {
        opened << QLatin1StringView(Open::window);
        args << asMap(o);
        // The opening is recorded before onOpen runs, so one made from inside it lands after its
        // parent in the lists. The check is needed because calling an empty std::function throws.
        if (onOpen)
            onOpen(p);
        // The caller gets a value-initialized result; a test that needs a particular one uses
        // fakeOpening.
        return typename Open::Result{};
    });
}

// Fakes of the customer editor's and the customer list's openings.
inline void recordCustomerOpenings(QStringList& opened, QList<QVariantMap>& args,
                                   std::function<void(QWidget* parent)> onOpen = {})
{
    // Both fakes write to the same lists, which keeps the order of openings across the two
    // windows; the class name in opened tells them apart.
    recordOpening<qv::OpenCustomerEditor>(opened, args, onOpen);
    recordOpening<qv::OpenCustomerList>(opened, args, onOpen);
}

} // namespace qvtest
