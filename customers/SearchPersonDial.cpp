// "拨打客户电话(F1)" of the customer list: the dialing window on the current customer,
// then the list moves on to the next one.
#include "SearchPerson_p.h"

#include "Clock.h"
#include "Db.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "Report.h"
#include "WindowOpeners.h"

#include <QLabel>
#include <QTableView>

using namespace Qt::StringLiterals;

// Hands the current row's fields to the dialer and, only when that reports a change, reloads the
// list and moves to the following customer. With no rows or no current row it stops at a message
// before anything opens.
void TFSearchPerson::dialCurrent()
{
    if (model()->rowCount() == 0) {
        qv::hintWarning(u"没有客户记录。"_s, this);
        return;
    }
    d->m_grid->view()->setFocus();
    const int row = d->m_grid->currentRow();
    if (row < 0) {
        qv::showMessage(u"请先选择客户。"_s, this);
        return;
    }
    const auto field = [this, row](const QString& name) { return model()->value(row, name).toString(); };
    const QString id = field(u"CustomId"_s);
    // A missing or unreadable date comes out invalid and gives no hint. The hint does not stop the
    // call: the dialer opens either way.
    const QDateTime last = qv::db::parseDateTime(model()->value(row, u"LastTraceDate"_s));
    if (last.isValid() && last.date() == qv::Clock::today())
        qv::hintInfo(u"该客户今天已经拨打过。"_s, this);

    const qv::OpenDialer::Result dial = qv::openWindow(qv::OpenDialer{.customName = field(u"CustomName"_s),
                                                                      .customPosition = field(u"CustomPosition"_s),
                                                                      .customCompany = field(u"CustomCompany"_s),
                                                                      .customSex = field(u"CustomSex"_s),
                                                                      .customId = id,
                                                                      .contactTel = field(u"ContactTel"_s),
                                                                      .mobileNo = field(u"mobileNo"_s),
                                                                      .areaCode = field(u"userDefField3"_s).trimmed(),
                                                                      .nodeId = field(u"nodeId"_s),
                                                                      .nodeChangeable = true},
                                                       this);
    // Noted before the early return, so a directory change survives a visit without a call.
    if (dial.directoryChanged)
        FNodeChanged = true;
    const bool dialed = dial.changed;
    if (!dialed)
        return;
    // on to the next customer; at the end the one just dialed stays current
    QString next = id;
    // The next id is taken before the reload, while row still fits the model. With 5 rows, row 3
    // gives the id in row 4; row 4 is the last, so next keeps the dialed id.
    if (row + 1 >= model()->rowCount())
        qv::hintInfo(u"已经到结尾了"_s, this);
    else
        next = model()->value(row + 1, u"CustomId"_s).toString();
    try {
        model()->reload();
    } catch (const qv::db::DbError& e) {
        // A failed reload is only logged; the count and the move below still run on what the model
        // then holds.
        qCWarning(lcCustomers).noquote() << "customer list:" << e.text();
    }
    d->LB_count->setText(QString::number(model()->rowCount()));
    d->m_grid->view()->clearSelection();
    // Located by id, since the reload may have shifted the row numbers.
    MyLocateRec(next);
    if (FNodeChanged)
        refreshCounts();
}
