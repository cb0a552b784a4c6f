#pragma once
// The substring index of the customers' phone fields (IX_CustomInfo_numbers, a
// trigram table over mobileNo, ContactTel and both with the separators between digits
// taken out, keyed by CustomId). Triggers of
// S_CustomInfo note the customers whose numbers changed; catchUp brings the index
// up to date with them before a look-up.
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace qv::numbers {

void catchUp(const QSqlDatabase& db);

// The text as one phrase of the index's query language: quoted, inner quotes doubled.
QString phrase(const QString& text);

// Customers whose mobile number or desk number contains the text (LIKE '%text%' with the text's
// own % and _ taken literally, ASCII letters in any case), in CustomId order. Any length: from
// three characters on the trigram index answers, a shorter text scans the table.
enum class NumberColumn { Mobile, Desk };
QList<int> customersWithNumberContaining(const QSqlDatabase& db, NumberColumn column, const QString& text);

// One customer whose mobile or desk field holds a text.
struct NumberHolder {
    int customId = 0;
    QString mobileNo;
    QString contactTel;
};
// Every customer with the digits inside one of the fields once the separators written
// between the digits of a number (blanks, "-", ".", brackets) are taken out of it, in
// CustomId order: the candidates for a number written in any grouping. The digits are given
// without separators.
QList<NumberHolder> holdersOf(const QSqlDatabase& db, const QString& digits);

} // namespace qv::numbers
