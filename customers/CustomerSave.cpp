/*
 * Turns an editor draft into a stored customer. saveFromEditor works on a normalised copy of the
 * record and settles its card password first; then one transaction saves the row, re-files the SMS
 * and calls, and posts the reminders. The row goes first because the later steps need the CustomId
 * it receives. checkDraft is a separate step for the window: a suspect e-mail address does not
 * stop saveFromEditor, a missing directory does.
 */
#include "CustomerSave.h"

#include "BirthdayRules.h"
#include "Db.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qv::customers {

bool looksLikeEmail(const QString& text)
{
    static const QRegularExpression email(
        uR"(^([\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+\s*;\s*)+[\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+\s*$|^[\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+\s*$)"_s);
    return email.match(text).hasMatch();
}

DraftProblem checkDraft(const EditorDraft& d)
{
    if (d.noDirectory)
        return DraftProblem::NoDirectory;
    const QString& mail = d.record.contactEmail;
    if (!mail.isEmpty() && !looksLikeEmail(mail))
        return DraftProblem::SuspectEmail;
    return DraftProblem::None;
}

CustomerRecord normalisedForSave(const EditorDraft& d)
{
    CustomerRecord r = d.record;
    if (r.customName.isEmpty())
        r.customName = u""_s;
    if (r.customCompany.isEmpty())
        r.customCompany = u""_s;
    if (r.userDefField3.isEmpty())
        r.userDefField3 = u" "_s;
    if (r.postCode.isEmpty())
        r.postCode = u" "_s;
    if (!r.alarmDate.isValid())
        r.alarmDate = r.curDate.isValid() ? r.curDate : QDateTime(d.today, QTime(0, 0));
    return r;
}

EditorSaveResult saveFromEditor(const QSqlDatabase& db, const EditorDraft& d)
{
    if (d.noDirectory)
        throw db::DbError(u"请选择目录！"_s, db::DbError::Kind::Statement);
    EditorSaveResult out;
    CustomerRecord r = normalisedForSave(d);
    // Clearing wins over a newly typed password; with neither, the hash already in the record
    // stays.
    if (d.clearCardPass)
        r.cardPass.clear();
    else if (d.newCardPass && !d.newCardPass->isEmpty())
        r.setCardPassword(*d.newCardPass); // before the transaction: hashing takes a while

    // Read before saveCustomer, which gives a new record its id and so ends isNew().
    out.added = r.isNew();
    db::Transaction t(db);
    saveCustomer(db, r, d.captions);
    const bool refileMobile = d.mobileChanged && !r.mobileNo.trimmed().isEmpty();
    if (refileMobile) {
        refileReceivedSms(db, r.mobileNo, d.nodeName, r.customName, r.customCompany, r.mobileType);
        out.callsRefiled += refileMobileCalls(db, r.customId, r.mobileNo);
    }
    if (d.telChanged && !r.contactTel.isEmpty())
        out.callsRefiled += refileTelCalls(db, r.customId, r.contactTel);
    // a replaced reminder is heard as a Reminder change
    postCustomerReminders(db, r, d.birthChanged, d.endDateChanged, d.today);
    t.commit();
    out.record = r;
    return out;
}

} // namespace qv::customers
