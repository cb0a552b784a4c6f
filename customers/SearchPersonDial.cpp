// "拨打客户电话(F1)" of the customer list: the dialing window on the current customer,
// then the list moves on to the next one.
#include "SearchPerson.h"

#include "Clock.h"
#include "Db.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "Report.h"
#include "WindowOpeners.h"

#include <QLabel>
#include <QTableView>

using namespace Qt::StringLiterals;

void TFSearchPerson::dialCurrent()
{
    if (!qv::hasOpener(u"TFDialUp"_s))
        return;
    if (model()->rowCount() == 0) {
        qv::hintWarning(u"没有客户记录。"_s, this);
        return;
    }
    m_grid->view()->setFocus();
    const int row = m_grid->currentRow();
    if (row < 0) {
        qv::showMessage(u"请先选择客户。"_s, this);
        return;
    }
    const auto field = [this, row](const QString& name) { return model()->value(row, name).toString(); };
    const QString id = field(u"CustomId"_s);
    const QDateTime last = qv::db::parseDateTime(model()->value(row, u"LastTraceDate"_s));
    if (last.isValid() && last.date() == qv::Clock::today())
        qv::hintInfo(u"该客户今天已经拨打过。"_s, this);

    const bool dialed = qv::openWindow(u"TFDialUp"_s, this,
                                       {{u"customName"_s, field(u"CustomName"_s)},
                                        {u"customPosition"_s, field(u"CustomPosition"_s)},
                                        {u"customCompany"_s, field(u"CustomCompany"_s)},
                                        {u"customSex"_s, field(u"CustomSex"_s)},
                                        {u"customId"_s, id},
                                        {u"contactTel"_s, field(u"ContactTel"_s)},
                                        {u"mobileNo"_s, field(u"mobileNo"_s)},
                                        {u"areaCode"_s, field(u"userDefField3"_s).trimmed()},
                                        {u"nodeId"_s, field(u"nodeId"_s)},
                                        {u"nodeChangeable"_s, true}}) != nullptr;
    if (!dialed)
        return;
    // on to the next customer; at the end the one just dialed stays current
    QString next = id;
    if (row + 1 >= model()->rowCount())
        qv::hintInfo(u"已经到结尾了"_s, this);
    else
        next = model()->value(row + 1, u"CustomId"_s).toString();
    try {
        model()->reload();
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "customer list:" << e.text();
    }
    LB_count->setText(QString::number(model()->rowCount()));
    m_grid->view()->clearSelection();
    MyLocateRec(next);
    if (FNodeChanged)
        refreshCounts();
}
