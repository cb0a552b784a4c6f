/*
 * Turns a customer's special reminder into the arguments of a schedule event and saves the row and
 * the event together. The row is written first, because noticeEvent keys the event by the row's
 * id, which an insert only then yields. Both saves work on a copy of the record and copy it back
 * after the commit, so a failure leaves the caller's record as it was. Memos take the same row
 * writer and post no event.
 */
#include "NoticeRules.h"

#include "Db.h"
#include "Statement.h"
#include "TavoCalendar.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::history {

namespace {

const db::Statement kInsertCustomerRow{
    "notices.insertRow",
    u"insert into S_CustomHistory (CustomId, recNo, whoDo, recTime, recSubject, howDo, recContent, isDone, "
    u"nextTime, NextContent) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
QVariant nullableText(const QString& s, bool isDate)
{
    // An empty date is stored as NULL, not as an empty string.
    if (isDate && s.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    return s;
}

// Writes the row of a special reminder or memo; the new id goes into the record.
void writeCustomerRow(const QSqlDatabase& db, ContactRecord& r, const QString& kind)
{
    const QVariant recTime = nullableText(r.recTime.isValid() ? db::toDbText(r.recTime) : QString(), true);
    const QVariant nextTime = nullableText(r.nextTime.isValid() ? db::toDbText(r.nextTime) : QString(), true);
    if (r.CHistoryID == 0) {
        QSqlQuery q = db::run(db, kInsertCustomerRow,
                              {r.CustomId, kind, r.whoDo, recTime, r.recSubject, r.howDo, r.recContent,
                               r.isDone ? 1 : 0, nextTime, r.NextContent});
        r.CHistoryID = q.lastInsertId().toLongLong();
        r.recNo = kind;
        // The loaded values are taken last, after the new id and recNo are in the record.
        r.loadedValues = contactRowValues(r);
        return;
    }
    updateContactRow(db, r, kind, u"记录已不存在。"_s);
}

} // namespace

QDate sameDayInYear(const QDate& date, int year)
{
    const QDate d(year, date.month(), date.day());
    // For a valid date only 29 February can fail here: 2024-02-29 asked for 2025 gives 2025-02-28.
    return d.isValid() ? d : QDate(year, 2, 28);
}

QDate nextYearlySolar(const QDate& date, const QDate& today)
{
    const QDate d = sameDayInYear(date, today.year());
    // Next year's day is worked out from the original date, not from d, so a 29 February comes
    // back in a leap year: on 2027-03-01 the day 2027-02-28 is past and 2028-02-29 follows.
    return d < today ? sameDayInYear(date, today.year() + 1) : d;
}

QString lunarDateText(const QDate& solar)
{
    int y = 0, m = 0, d = 0;
    sched::gLToNL(solar, &y, &m, &d);
    if (y == 0)
        return {};
    return QString::number(y) + u'-' + QString::number(m) + u'-' + QString::number(d);
}

std::optional<sched::ReminderArgs> noticeEvent(const ContactRecord& r, const QString& shownName,
                                               const QDate& today)
{
    sched::ReminderArgs a;
    a.sKeyId = QString::number(r.CHistoryID);
    a.sDescription = shownName + u"："_s + r.recSubject;
    a.sNote = r.recContent;
    a.checkboxState = true;
    const QDate date = r.nextTime.date();
    // an advance that is no number counts as none
    const int advance = r.howDo.trimmed().toInt();
    // Shown once at its own time, with an end 30 minutes later; howDo has no effect in this mode.
    if (r.whoDo == QStringView(kNoticeOnce)) {
        a.sFlag = QString::fromUtf16(sched::kKindNoticeOnce);
        a.beginTime = r.nextTime;
        a.endTime = r.nextTime.addSecs(1800);
        a.iPreMin = 0;
        return a;
    }
    if (r.whoDo == QStringView(kNoticeYearlySolar)) {
        // Only the day of nextTime counts for a yearly reminder; the event runs from 00:01 to
        // 00:30 of the coming occurrence, and howDo gives the advance.
        const QDate on = nextYearlySolar(date, today);
        a.sFlag = QString::fromUtf16(sched::kKindNoticeYearly);
        a.sDescription += u"[每年公历提醒]"_s;
        a.beginTime = QDateTime(on, QTime(0, 1));
        a.endTime = QDateTime(on, QTime(0, 30));
        a.iPreMin = advance;
        return a;
    }
    if (r.whoDo == QStringView(kNoticeYearlyLunar)) {
        const QString lunar = lunarDateText(date);
        // the anniversary on or after today: one passed this year comes next year,
        // as a solar one does, rather than an event in the past
        const QDate on = lunar.isEmpty() ? QDate() : sched::nlToGl(today, lunar, 0);
        if (!on.isValid() || on == TTavoCalendar::NoDate())
            throw db::DbError(u"该日期没有农历日期。"_s, db::DbError::Kind::Statement);
        a.sFlag = QString::fromUtf16(sched::kKindNoticeYearly);
        a.sDescription += u"[每年农历提醒]"_s;
        a.hzDate = lunar;
        a.beginTime = QDateTime(on, QTime(0, 1));
        a.endTime = QDateTime(on, QTime(0, 30));
        a.iPreMin = advance;
        return a;
    }
    return std::nullopt;
}

qint64 saveSpecialReminder(const QSqlDatabase& db, ContactRecord& rec, const QString& shownName,
                           const QDate& today)
{
    ContactRecord r = rec;
    db::Transaction t(db);
    writeCustomerRow(db, r, QString::fromUtf16(kNoticeRecNo));
    qint64 eventId = 0;
    // noticeEvent may throw for a lunar date; the transaction then ends without its commit and the
    // row written above is undone.
    if (const auto a = noticeEvent(r, shownName, today)) {
        eventId = sched::doMyEvent(db, *a, today);
    }
    t.commit();
    rec = r;
    return eventId;
}

void saveMemo(const QSqlDatabase& db, ContactRecord& rec)
{
    ContactRecord r = rec;
    db::Transaction t(db);
    writeCustomerRow(db, r, QString::fromUtf16(kRemarkRecNo));
    t.commit();
    rec = r;
}

} // namespace qv::history
