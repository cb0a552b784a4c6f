#pragma once
// The call log as the call-record window and the outgoing-call statistics read it: a
// filter structure turned into one bound statement (texts as escaped LIKE patterns,
// dates as the first and last second of their days), the list's counts and talk time
// in one pass, the statistics per directory, and the writes of the list menu.
//
// A call is connected when its duration (RecordTime "h:mm:ss") is above 0 seconds;
// an empty duration or "0" is not connected. Talk time is summed in seconds and
// written "hh:nn:ss" with hours going on past 24.
#include "BackgroundRead.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace qv::calls {

enum class Recorded { Any, Yes, No };

// The criteria of the call-record window; empty (after trimming) texts, invalid dates
// and the direction "所有" do not filter.
struct CallFilter {
    QDate first{};          // "通话时间"
    QDate last{};           // "至"
    QString direction{};    // "通话方向": part of the direction text ("来电" finds every incoming kind)
    Recorded recorded = Recorded::Any; // "是否录音": "是" with a file, "否" without
    QString number{};       // "电话号码"
    QString customName{};   // "客户姓名"
    QString company{};      // "公司名称"
    QString summary{};      // "通话摘要"
    QString city{};         // "城市"
    QString province{};     // "省份"
    std::optional<qint64> customId{}; // one customer's calls only (showSomeone)
};

// A list statement (no ORDER BY) with its positional parameters.
struct CallQuery {
    QString sql;
    QVariantList params;
    // The list's rows counted without the joins no condition reads (a call has at most
    // one customer, a customer one directory); see grid::SqlPageModel::Tally.
    QString tallySql{};
    QVariantList tallyParams{};
};

// The rows: every column of the call, the customer's name, position, company, address,
// province and city, and the directory's nodeName. Sort "UserDefField10 DESC".
CallQuery callListQuery(const CallFilter& f);

struct CallTotals {
    int rows = 0;
    int notConnected = 0;
    int connected = 0;
    qint64 talkSeconds = 0;
};
// The counts and talk time of the filter's calls, in one statement. Throws DbError.
CallTotals callTotals(const QSqlDatabase& db, const CallFilter& f);

// "通话时长：0" or "通话时长：" and the seconds as hh:nn:ss.
QString talkTimeLabel(qint64 seconds);
// "记录数：%d（未接通：%d，已接通：%d）"
QString countLabel(const CallTotals& t);

// A duration text as stored ("h:mm:ss", "0", empty) in seconds; 0 when it is not one.
qint64 durationSeconds(const QString& recordTime);

// ---- the outgoing-call statistics ----

struct DirectoryCalls {
    QString nodeName; // empty for calls without customer or directory
    int calls = 0;
    qint64 talkSeconds = 0;
};
struct OutgoingStats {
    QList<DirectoryCalls> rows;
    qint64 talkSeconds = 0;
    int notConnected = 0;
    int connected = 0;
};
// The outgoing calls (directions ending in "去电") between the days (invalid: open),
// per directory in name order: NODENAME, RECNUM, THEKEEPTIME (seconds) and CONNECTED.
CallQuery outgoingStatsQuery(const QDate& first, const QDate& last);
// The same rows read, with their totals. Throws DbError.
OutgoingStats outgoingStats(const QSqlDatabase& db, const QDate& first, const QDate& last);
// The same read in slices (db::Slices, on a worker's connection): the calls of the
// period by their start on its index, every call by its id without one, a row per
// call, summed per directory here in the statement's order and grouping (names
// compared as the NOCASE column compares them). Throws DbError.
OutgoingStats outgoingStats(db::Slices& s, const QDate& first, const QDate& last);
// The tables the statistic reads.
QStringList outgoingStatsTables();

// ---- the list menu's writes ----

// Deletes the calls in one transaction; returns how many rows went. Throws DbError.
int deleteCalls(const QSqlDatabase& db, const QList<qint64>& telRecordIds);
// The call's summary (userDefField6). Throws DbError.
void setCallSummary(const QSqlDatabase& db, qint64 telRecordId, const QString& summary);

} // namespace qv::calls
