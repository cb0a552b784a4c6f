#pragma once
// Place, number and pick-list rules of the customer editor, below the window.
//
// The editor (TFEditPerson) calls them as the user types:
//   - mobile changed:   carrierOfMobile(); when it differs from MobileType, needsElevenDigitQuestion()
//                       decides the "手机号码通常为11位数字..." question; then the duplicate look-up
//                       (DuplicateCheck.h) and the mobile mark.
//   - mobile left:      placeFromMobile() (answers "not found": the number-origin data is not shipped).
//   - city typed:       CityTable::load(programFolder + "city.xml"), then placeQuestions(...byCity(cityKey(text)))
//   - area code typed:  the same with byAreaCode(text.trimmed()).
//   - "填充默认地区":    readDefaultArea(programFolder + "DefaultArea.xml").
//   - "其它目录" text:   belongNames(MyDbField3, directory names).
//   - new web-shop buyer: readDefaultNode(programFolder + "nodeid.ini").
//   - save:             giveEarlierRecordsToCustomer() inside the save's transaction.
#include "CityTable.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::customers {

// Carrier of a mobile number ("移动", "联通", "电信" or "未知"); "+86" and "86" in front are passed over.
QString carrierOfMobile(const QString& mobile);
// True when a typed, non-empty mobile number is not exactly eleven digits 0-9.
bool needsElevenDigitQuestion(const QString& mobile);

// city.xml and its rows; a file that is not well-formed throws PlaceFileError.
using qv::CityRow;
using qv::CityTable;
using PlaceFileError = qv::XmlFileError;

// The typed city as it is looked up: trimmed, every "市" removed.
QString cityKey(const QString& typed);
// The typed area code as it is looked up: trimmed, blanks and dashes removed.
QString areaCodeKey(const QString& typed);

// What the editor does with one place field after a look-up.
struct PlaceDecision {
    enum Action { Take, Ask };
    QString field;    // S_CustomInfo column
    QString value;    // the file's value
    Action action = Take;
    QString question; // for Ask: the text of the yes/no box (caption "提示")
};
struct ShownPlace {
    QString areaCode, city, province, postCode; // what the editor shows, as typed
};
// After "城市" was typed: decisions for userDefField3, CustomProvince and postCode.
QList<PlaceDecision> decisionsForCity(const QString& cityName, const CityRow& row, const ShownPlace& shown);
// After "区号" was typed: decisions for CustomCity, CustomProvince and postCode.
QList<PlaceDecision> decisionsForAreaCode(const QString& areaCode, const CityRow& row, const ShownPlace& shown);

// Origin of a mobile number's first seven digits; the number-origin data is not shipped, so none.
std::optional<CityRow> placeFromMobile(const QString& mobile, const QString& shownAreaCode);

// DefaultArea.xml (root "默认地区设置", first child "MyNode").
struct DefaultPlace {
    QString city, province, areaCode, postCode, address, region;
};
std::optional<DefaultPlace> readDefaultArea(const QString& path);

// Names of the directories listed in MyDbField3 ("\"12\",\"7\","), joined with "/"; an unknown id gives "".
QString belongNames(const QString& myDbField3, const QHash<int, QString>& names);

// nodeid.ini: the default directory id; -1 when absent or not a number. *unreadable when it could not be read.
int readDefaultNode(const QString& path, bool* unreadable = nullptr);

// Hands earlier unassigned calls and received SMS of these numbers to the customer (at save, when the
// editor's marks are set). Every value bound; returns the rows changed.
struct EarlierRecords {
    int customId = 0;
    QString mobile;      // when the mobile mark is set, else empty
    QString deskNumber;  // when the desk mark is set, else empty
    QString directoryName, customName, company, mobileType;
};
int giveEarlierRecordsToCustomer(const QSqlDatabase& db, const EarlierRecords& r);

} // namespace qv::customers
