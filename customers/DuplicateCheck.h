#pragma once
// Look-ups of existing customers while a new customer is typed (TFEditPerson in "ADD" mode only,
// on the user's own changes while the window is visible):
//   "姓名" changed  -> duplicatesByName(db, text)
//   mobile changed -> after the carrier rules of CustomerPlaces.h, duplicatesByMobile(db, text)
//   desk changed   -> duplicatesByDesk(db, text)
//   e-mail changed -> duplicatesByEmail(db, text)
// Each returns the CustomIds found (empty when the rule runs no look-up); with any id the editor
// drops its stay-on-top style and shows TFRepeatList on them. Every typed value is bound.
#include "NumberIndex.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QString>

namespace qv::customers {

// True when a typed name is looked up: more than one character, and the rest after the surname
// occurs nowhere in the list of titles and kinship words.
bool nameIsLookedUp(const QString& name);

// Customers whose mobile or desk number contains a text: shell/NumberIndex.h.
using qv::numbers::customersWithNumberContaining;
using qv::numbers::NumberColumn;

QList<int> duplicatesByName(const QSqlDatabase& db, const QString& name);     // equal name
QList<int> duplicatesByMobile(const QSqlDatabase& db, const QString& mobile); // > 5 characters, contained
QList<int> duplicatesByDesk(const QSqlDatabase& db, const QString& number);   // > 5 characters, contained
QList<int> duplicatesByEmail(const QSqlDatabase& db, const QString& email);   // > 2 characters, equal

// The rows of the duplicate list (TFRepeatList) for the ids found: CustomId, then the
// columns captioned by repeatListCaptions(), in CustomId order. The ids are one bound
// parameter. A query a model can scroll; throws DbError.
QSqlQuery repeatListQuery(const QSqlDatabase& db, const QList<int>& customIds);
QStringList repeatListCaptions();

} // namespace qv::customers
