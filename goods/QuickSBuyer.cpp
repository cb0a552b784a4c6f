/*
 * Shows the providers in a small dialog and narrows them while the user types. The dialog holds
 * all providers in m_all, and the model holds only positions in that vector, so typing needs no
 * new query. Each change of the text, and each notice that providers changed, ends in
 * filterChanged, which recomputes the positions, selects the first row and updates the count.
 * After the dialog is accepted, the caller asks GetSelectID for the choice.
 */
#include "QuickSBuyer.h"

#include "Changes.h"
#include "Db.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::goods {

// The rows shown: positions in the table of all providers.
class QuickProviderModel : public QAbstractTableModel {
public:
    // The model keeps the pointer without owning the vector, so the dialog may refill m_all but
    // must not replace it by another object.
    QuickProviderModel(const std::vector<qv::goods::QuickProvider>* all, QObject* parent)
        : QAbstractTableModel(parent), m_all(all)
    {
    }
    // The positions must come from the present contents of *m_all, because at() checks the row
    // against m_shown but not the position against the vector. The reset also makes the view drop
    // its current index.
    void setShown(std::vector<int> shown)
    {
        beginResetModel();
        m_shown = std::move(shown);
        endResetModel();
    }
    // An invalid QModelIndex has row -1 and gives nullptr here, which data() and GetSelectID rely
    // on.
    const qv::goods::QuickProvider* at(int row) const
    {
        return row >= 0 && size_t(row) < m_shown.size() ? &(*m_all)[size_t(m_shown[size_t(row)])] : nullptr;
    }
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(m_shown.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        const auto* r = at(i.row());
        if (!r || role != Qt::DisplayRole)
            return {};
        return i.column() == 0 ? r->no : i.column() == 1 ? r->name : r->py;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return s == 0 ? u"编号"_s : s == 1 ? u"供应商名称"_s : u"拼音简称"_s;
    }

private:
    const std::vector<qv::goods::QuickProvider>* m_all;
    std::vector<int> m_shown;
};

} // namespace qv::goods

using qv::goods::QuickProviderModel;

struct TFQuickSBuyer::Controls {
    QLineEdit* edtPY = nullptr;
    QTableView* DBG_list = nullptr;
    QLabel* lblCount = nullptr;
    QuickProviderModel* model = nullptr;
};

TFQuickSBuyer::TFQuickSBuyer(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FQuickSBuyer"_s);
    setWindowTitle(u"快速选择供应商"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(520, 420);
    // A failed load is reported and the window still opens, with an empty list.
    try {
        m_all = qv::goods::loadQuickProviders(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
    auto* label = make<QLabel>(this, "lblPY", u"快速输入拼音简称"_s);
    d->edtPY = make<QLineEdit>(this, "edtPY");
    d->edtPY->installEventFilter(this);
    d->DBG_list = make<QTableView>(this, "DBG_list");
    d->model = new QuickProviderModel(&m_all, this);
    d->DBG_list->setModel(d->model);
    d->DBG_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->DBG_list->setSelectionMode(QAbstractItemView::SingleSelection);
    d->DBG_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->DBG_list->horizontalHeader()->setStretchLastSection(true);
    d->DBG_list->setColumnWidth(1, 240);
    d->DBG_list->installEventFilter(this);
    d->lblCount = make<QLabel>(this, "lblCount");
    auto* hint = make<QLabel>(this, "lblHint",
                              u"提示：输入供应商编号的一部分或供应商名称拼音简称的一部分（不是汉字）；"
                              u"只剩一条时，按回车或向下键进入列表，再按回车选中；按Esc取消。"_s);
    hint->setWordWrap(true);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(d->edtPY, 1);
    v->addLayout(top);
    v->addWidget(d->DBG_list, 1);
    v->addWidget(d->lblCount);
    v->addWidget(hint);
    connect(d->edtPY, &QLineEdit::textChanged, this, &TFQuickSBuyer::filterChanged);
    connect(d->DBG_list, &QTableView::doubleClicked, this, [this] { accept(); });
    // Fills the list for the first time; it uses the model, the table and the count label, so
    // these must exist by now.
    filterChanged(QString());
    new qv::ChangeWatch(this, {qv::Entity::Provider}, [this](const qv::ChangeBatch&) {
        try {
            // The assignment happens only after a successful load, so on an error the former rows
            // stay in use.
            m_all = qv::goods::loadQuickProviders(qv::programDb());
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcGoods, this, QString(), e);
        }
        // Needed straight after the reload: the old positions may point past the end of a shorter
        // m_all. The typed text is kept, but the selection returns to the first row.
        filterChanged(d->edtPY->text());
    });
}

TFQuickSBuyer::~TFQuickSBuyer() = default;

void TFQuickSBuyer::filterChanged(const QString& text)
{
    d->model->setShown(qv::goods::filterQuickProviders(m_all, text));
    // The reset left no current row. Selecting the first match lets the user press Enter twice,
    // once to reach the list and once to accept.
    if (d->model->rowCount() > 0)
        d->DBG_list->setCurrentIndex(d->model->index(0, 0));
    d->lblCount->setText(QString::asprintf("记录数：%d", d->model->rowCount()));
}

// With an empty list there is no current index and the result is -1, even after an accept, so
// callers must handle -1.
int TFQuickSBuyer::GetSelectID() const
{
    const auto* r = d->model->at(d->DBG_list->currentIndex().row());
    return r ? int(r->id) : -1;
}

int TFQuickSBuyer::shownCount() const { return d->model->rowCount(); }

// Returning true ends the key press here; otherwise Enter would go on to the dialog's own
// handling. Other keys, Esc among them, pass through, and QDialog closes on Esc as rejected.
bool TFQuickSBuyer::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (o == d->edtPY && (enter || key == Qt::Key_Down)) {
            d->DBG_list->setFocus();
            return true;
        }
        if (o == d->DBG_list && enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
