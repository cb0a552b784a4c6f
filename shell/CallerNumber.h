#pragma once
// Whose number a call is, and where the web is searched for a number: shared by the
// screen pop, the call-log download and the number-origin search.
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QUrl>

namespace qv::numbers {

// True when the phone field holds the number as one of its numbers, as written or with the
// groups of its digits joined ("138 001 390 08", "(010) 6234-5678"): the digits after it
// end there, and the digits before it (across one "-" or blank) are none, a leading 0, an
// area code (0 and two or three digits), the country code 86 / 0086, or, behind a blank,
// another whole number. A number merely inside another (10086 in 13910086000) does not count.
bool fieldHoldsNumber(const QString& field, const QString& number);

// The customers whose mobile field or desk-phone field holds the number (fieldHoldsNumber),
// found through the substring index; at most `limit` ids, in id order. A text that is not a
// phone number finds nobody.
QList<int> customersHoldingNumber(const QSqlDatabase& db, const QString& number, int limit = 50);

// The digit-only numbers a phone field holds (every number n of ASCII or other digits with
// fieldHoldsNumber(field, n)): per run of digits the whole run, when what stands before it
// is a known prefix, and the run's tail behind a known prefix inside it.
QStringList numbersHeldBy(const QString& field);

// customersHoldingNumber for many numbers at once, from one pass over the customers: what a
// download of many calls uses, where a search of the substring index per call would cost
// about a millisecond each. Numbers that are not all digits are looked up one by one.
class NumberHolders {
public:
    NumberHolders(const QSqlDatabase& db, const QSet<QString>& numbers);
    // as customersHoldingNumber(db, number, limit); number must be one of those given
    QList<int> holders(const QString& number, int limit = 50) const;

private:
    QSqlDatabase db_;
    QHash<QString, QList<int>> byNumber_;
};

// The carrier of a mobile number ("联通", "移动", "电信" or empty).
QString mobileCarrier(const QString& mobile);

// The marker file of the program folder whose presence selects the second search engine.
QString searchEngineFlagPath();
bool secondSearchEngineChosen();
// Creates the marker (holding "1") or removes it; false when the file could not be
// written or removed.
bool chooseSecondSearchEngine(bool second);

// The web search page for a text: the first engine with the key wd and cl=3, the second
// with the key q; the text is one encoded query value.
QUrl webSearchUrl(const QString& text, bool secondEngine);

} // namespace qv::numbers
