#include "HistoryOpeners.h"

#include "Clock.h"
#include "CnCal.h"
#include "CommList.h"
#include "EditHis.h"
#include "EditSNotice.h"
#include "EditSRemark.h"
#include "ManNotes.h"
#include "MySch.h"
#include "NoticeWin.h"
#include "SearchHistory.h"
#include "Openings.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qv::history {

namespace {

// A special-reminder or memo editor on a stored row or a new one of the customer,
// run modally; it frees itself when closed. True when a save succeeded in it.
template <class Editor>
bool runCustomerRowEditor(QWidget* parent, std::optional<qint64> historyId, int customId, const QString& caption)
{
    QPointer<Editor> d = new Editor(parent);
    if (historyId) {
        if (!d->EditState(*historyId)) {
            delete d.data();
            return false;
        }
    } else {
        d->setCustomId(customId);
        d->BB_appendClick();
    }
    d->setWindowTitle(caption);
    return d->exec() == QDialog::Accepted;
}

} // namespace

void registerHistoryOpeners()
{
    // the schedule window lives for the whole run: opening it shows it
    registerOpener<OpenSchedule>([](QWidget*, const OpenSchedule&) -> QPointer<QWidget> {
        if (!FMySch)
            return nullptr;
        FMySch->show();
        FMySch->raise();
        FMySch->activateWindow();
        return FMySch;
    });
    // the contact-record editor, modal; true when a record was saved
    registerOpener<OpenContactRecord>([](QWidget* parent, const OpenContactRecord& o) {
        QPointer<TFEditHis> d = new TFEditHis(parent);
        if (o.historyId) {
            if (!d->EditState(*o.historyId)) {
                delete d.data();
                return false;
            }
            d->setWindowTitle(u"修改客户跟踪记录"_s);
        } else {
            d->setCustomId(o.customId);
            d->startNewRecord();
            d->setWindowTitle(u"添加客户跟踪记录"_s);
        }
        if (!o.caption.isEmpty())
            d->setWindowTitle(o.caption);
        if (o.notes)
            d->showNotes();
        // closing frees the editor later (deferred delete)
        return d->exec() == QDialog::Accepted;
    });
    // a customer's contact list, modal
    registerOpener<OpenContactList>([](QWidget* parent, const OpenContactList& o) {
        qv::ui::Modal<TFCommList> d(parent);
        d->setCusomInf(o.customId, o.customName);
        d.exec();
    });
    // the reminder pop-up, as the schedule window's pop-up hook opens it
    registerOpener<OpenReminderPopup>([](QWidget*, const OpenReminderPopup& o) -> QPointer<QWidget> {
        return TFNoticeWin::present(o.rows, o.rebuild);
    });
    // the perpetual calendar: a modal picker owned by the parent, or free-standing
    // (no owner, modeless)
    registerOpener<OpenPerpetualCalendar>([](QWidget* parent, const OpenPerpetualCalendar& o) {
        OpenPerpetualCalendar::Result r;
        QPointer<TFCnCal> cal = new TFCnCal(o.picker ? parent : nullptr);
        cal->setNowDate(qv::Clock::now());
        if (o.date.isValid())
            cal->setNowDate(QDateTime(o.date, QTime(0, 0)));
        if (!o.picker) {
            cal->show();
            cal->raise();
            cal->activateWindow();
            r.window = cal.data();
            return r;
        }
        cal->setPicker();
        QObject::connect(cal, &QDialog::finished, cal, [&r, c = cal.data()] { r.picked = c->pickedDate(); });
        cal->exec();
        delete cal.data(); // gone already when it closed
        return r;
    });
    // a customer's special reminder and memo, modal; true when one was saved
    registerOpener<OpenSpecialReminder>([](QWidget* parent, const OpenSpecialReminder& o) {
        return runCustomerRowEditor<TFEditSNotice>(parent, o.historyId, o.customId,
                                                   o.caption.isEmpty() ? (o.historyId ? u"修改特别提醒"_s : u"添加特别提醒"_s)
                                                                       : o.caption);
    });
    registerOpener<OpenMemo>([](QWidget* parent, const OpenMemo& o) {
        return runCustomerRowEditor<TFEditSRemark>(parent, o.historyId, o.customId,
                                                   o.caption.isEmpty() ? (o.historyId ? u"修改备忘记事"_s : u"添加备忘记事"_s)
                                                                       : o.caption);
    });
    // the notebook, modal
    registerOpener<OpenNotebook>([](QWidget* parent, const OpenNotebook&) {
        qv::ui::Modal<TFManNotes> d(parent);
        d.exec();
    });
    // the contact-history query, modal; the query runs before it is shown
    registerOpener<OpenHistorySearch>([](QWidget* parent, const OpenHistorySearch& o) {
        qv::ui::Modal<TFSearchHistory> w(parent);
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        if (o.first.isValid() && o.last.isValid())
            w->setDates({o.first, o.last});
        w->BB_findClick();
        w.exec();
    });
}

} // namespace qv::history
