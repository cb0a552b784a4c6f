/*
 * Shows a one-column list of company names and hands back the one picked. What the list shows is
 * decided by m_lister, a stored query: at first the names on file, then those matching the typed
 * text, or those similar to a given company. showNames puts a query's result into the table, and a
 * change notice for customers simply runs the stored query again. Enter in the name box searches,
 * while Enter or a double click in the table picks the current row and accepts.
 */
#include "SearchCompany.h"

#include "Changes.h"
#include "CompanyRules.h"
#include "CustomerSideLists.h"
#include "Db.h"
#include "DialogButtons.h"
#include "ProgramDb.h"
#include "Report.h"
#include "ResultTable.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFSearchCompany::Controls {
    QLineEdit* E_name = nullptr;
    QPushButton* BB_search = nullptr;
    TResultTable* names = nullptr;
    QTableView* DBG_company = nullptr;
    QPushButton* BB_select = nullptr;
    QPushButton* BB_close = nullptr;
};

TFSearchCompany::TFSearchCompany(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSearchCompany"_s);
    setWindowTitle(u"单位名称查询"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* top = new QHBoxLayout;
    top->addWidget(make<QLabel>(this, "lblName", u"单位名称："_s));
    d->E_name = make<QLineEdit>(this, "E_name");
    d->BB_search = make<QPushButton>(this, "BB_search", u"查询"_s);
    // Not an auto-default button: Enter in the name box reaches the search through eventFilter
    // instead.
    d->BB_search->setAutoDefault(false);
    top->addWidget(d->E_name, 1);
    top->addWidget(d->BB_search);

    d->names = new TResultTable(this);
    d->names->setTitles({u"单位名称"_s});
    d->DBG_company = makeResultView(this, "DBG_company", d->names);
    d->DBG_company->horizontalHeader()->setStretchLastSection(true);

    auto* tip1 = make<QLabel>(this, "lblTip1",
                              u"小提示：本功能为方便一个单位有多个联系人时单位精确录入。系统为了提升性能，单位名称完全相同"
                              u"客户才作为同一单位的客户，所以为了避免填写有误，提供了选择单位名称功能。"_s);
    tip1->setWordWrap(true);
    auto* tip2 = make<QLabel>(this, "lblTip2", u"小技巧：输入关键词后，包含该关键词的单位名称全部列出。"_s);
    tip2->setWordWrap(true);
    for (QLabel* l : {tip1, tip2}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
        l->setPalette(p);
    }

    d->BB_select = make<QPushButton>(this, "BB_select", u"选中"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(d->DBG_company, 1);
    v->addWidget(tip1);
    v->addWidget(tip2);
    v->addLayout(qv::customers::rightButtonRow({d->BB_select, d->BB_close}));
    resize(460, 460);

    connect(d->BB_search, &QPushButton::clicked, this, &TFSearchCompany::BB_searchClick);
    connect(d->BB_select, &QPushButton::clicked, this, &TFSearchCompany::BB_selectClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBG_company, &QAbstractItemView::doubleClicked, this, [this] { BB_selectClick(); });
    d->E_name->installEventFilter(this);
    d->DBG_company->installEventFilter(this);

    // every name on file
    m_lister = [] { return qv::customers::companyNames(qv::programDb()); };
    try {
        showNames(m_lister());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法查询单位名称。"_s, e);
    }
    // customers saved anywhere: the names listed are read again, the current one kept
    new qv::ChangeWatch(this, {qv::Entity::Customer}, [this](const qv::ChangeBatch&) {
        // Rows are replaced as a whole, so the current one is remembered by its name, not its
        // number. If "B" stood in row 3 and a new name now sorts before it, indexOf finds "B" at 4
        // and row 4 becomes current. A name that has gone leaves the selection where showNames put
        // it, on row 0.
        const int row = currentResultRow(d->DBG_company);
        const QString current = row >= 0 && row < d->names->rowCount() ? d->names->value(row, 0).toString() : QString();
        try {
            showNames(m_lister());
        } catch (const qv::db::DbError& e) {
            qCWarning(lcCustomers).noquote() << "company names:" << e.text();
            return;
        }
        if (const qsizetype at = names().indexOf(current); at >= 0)
            setCurrentResultRow(d->DBG_company, int(at));
    });
}

TFSearchCompany::~TFSearchCompany()
{
    // eventFilter reads d, and the child widgets are deleted by the base class destructors, after
    // d has gone. Both filters are therefore taken off while d still exists.
    d->E_name->removeEventFilter(this);
    d->DBG_company->removeEventFilter(this);
}

void TFSearchCompany::setSearchText(const QString& text) { d->E_name->setText(text); }

QStringList TFSearchCompany::names() const
{
    QStringList out;
    for (int r = 0; r < d->names->rowCount(); ++r)
        out << d->names->value(r, 0).toString();
    return out;
}

void TFSearchCompany::showNames(const QStringList& names)
{
    QList<QVariantList> rows;
    rows.reserve(names.size());
    for (const QString& n : names)
        rows.append({n});
    d->names->setRows(std::move(rows));
    setCurrentResultRow(d->DBG_company, 0);
}

void TFSearchCompany::BB_searchClick()
{
    // The text is captured by value at the click. Typing on without searching does not alter what
    // a later change notice lists.
    m_lister = [text = d->E_name->text()] { return qv::customers::companyNames(qv::programDb(), text); };
    try {
        // The query runs before showNames is entered, so when it throws the names listed so far
        // stay in place.
        showNames(m_lister());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法查询单位名称。"_s, e);
        return;
    }
    // A search run before the dialog is on screen leaves the initial focus alone.
    if (isVisible())
        d->DBG_company->setFocus();
}

void TFSearchCompany::ListSameCompany(const QString& company)
{
    // Stored before it is tried: even if this first run fails, the next customer change repeats
    // this query and not the one before it.
    m_lister = [company] { return qv::customers::similarCompanies(qv::programDb(), company); };
    try {
        showNames(m_lister());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法查询单位名称。"_s, e);
    }
}

void TFSearchCompany::BB_selectClick()
{
    const int row = currentResultRow(d->DBG_company);
    // With no current row, as in an empty result, the dialog stays open and m_chosen is untouched.
    if (row < 0)
        return;
    m_chosen = d->names->value(row, 0).toString();
    accept();
}

void TFSearchCompany::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

bool TFSearchCompany::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == d->E_name) {
                BB_searchClick();
                // Reporting the key as handled keeps it from QDialog, which would otherwise click
                // its default button as well.
                return true;
            }
            if (o == d->DBG_company) {
                BB_selectClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}
