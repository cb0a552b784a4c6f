/*
 * Builds the provider dialog from the table returned by providerFields() and moves its texts
 * between the boxes and a Provider record. EditState fills the boxes from a stored row,
 * BB_saveClick collects them again, and BB_addClick empties them for a new row. The three share
 * m_id, which tells a stored provider from a new one, and m_loaded, which goes back to
 * saveProvider with the typed values. Closing the window passes through done(), which reports
 * whether anything was saved.
 */
#include "EditProvider.h"

#include "BoxColumns.h"
#include "GoodsOpenings.h"

#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "ProviderRules.h"
#include "LoadedRow.h"
#include "Report.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "TextBox.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The single-line boxes are found by their column name. GRemark has no entry in the hash, so each
// walk over fields has to be followed by a separate step for DBM_GRemark.
struct TFEditProvider::Controls {
    QTabWidget* PC_provider = nullptr;
    QHash<QString, QLineEdit*> fields; // column -> box
    QPlainTextEdit* DBM_GRemark = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_buyList = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditProvider::TFEditProvider(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditProvider"_s);
    setWindowTitle(u"编辑供应商信息"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog deletes itself on closing, so it has to be created with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 560);

    d->PC_provider = make<QTabWidget>(this, "PC_provider");
    auto* basic = new QWidget;
    basic->setObjectName(u"TS_basic"_s);
    auto* memoPage = new QWidget;
    memoPage->setObjectName(u"TS_remark"_s);
    d->PC_provider->addTab(basic, u"基本信息"_s);
    d->PC_provider->addTab(memoPage, u"备注"_s);

    auto* bv = new QVBoxLayout(basic);
    auto* main = new QFormLayout;
    auto* company = make<QGroupBox>(basic, "GB_company", u"公司账号"_s);
    auto* companyForm = new QFormLayout(company);
    auto* personal = make<QGroupBox>(basic, "GB_personal", u"个人账号"_s);
    auto* personalForm = new QFormLayout(personal);
    // A column added to providerFields() gets its box here and joins load, clear and save through
    // the hash, with no further code in this class.
    for (const qv::goods::ProviderField& f : qv::goods::providerFields()) {
        const QString column = QLatin1StringView(f.column);
        if (column == u"GRemark")
            continue;
        auto* e = new QLineEdit(basic);
        e->setObjectName(u"DBE_"_s + column);
        e->installEventFilter(this);
        d->fields.insert(column, e);
        const QString caption = QString::fromUtf16(f.caption);
        qv::ui::bindColumn(e, u"S_GoodsProvider"_s, column, caption, f.maxLength);
        // Account columns go into one of the two group boxes. A column not named here lands in the
        // main form, in the order of the table.
        if (column == u"StrDef2" || column == u"GOpenBank" || column == u"GBankID" || column == u"GRateID")
            companyForm->addRow(caption, e);
        else if (column == u"GbankName" || column == u"StrDef1" || column == u"GbankCard")
            personalForm->addRow(caption, e);
        else
            main->addRow(caption, e);
    }
    bv->addLayout(main);
    bv->addWidget(company);
    bv->addWidget(personal);
    bv->addStretch(1);

    auto* mv = new QVBoxLayout(memoPage);
    mv->addWidget(make<QLabel>(memoPage, "lblRemark", u"备注记事（不超过4000字）"_s));
    d->DBM_GRemark = make<qv::ui::TextBox>(memoPage, "DBM_GRemark");
    mv->addWidget(d->DBM_GRemark, 1);
    // a memo stored longer by another program is shown whole, not cut
    qv::ui::bindColumn(d->DBM_GRemark, u"S_GoodsProvider"_s, u"GRemark"_s, u"备注"_s, qv::goods::kProviderMemoMax);

    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_buyList = make<QPushButton>(this, "BB_buyList", u"该供应商的供应记录"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->BB_buyList);
    buttons->addStretch(1);
    for (QPushButton* b : {d->BB_add, d->BB_save, d->BB_close}) {
        // QDialog makes its push buttons auto-default, so Enter could press one of them. Turning
        // this off keeps Enter from saving or closing by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    d->BB_buyList->setAutoDefault(false);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->PC_provider, 1);
    v->addLayout(buttons);

    connect(d->BB_add, &QPushButton::clicked, this, &TFEditProvider::BB_addClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditProvider::BB_saveClick);
    connect(d->BB_buyList, &QPushButton::clicked, this, &TFEditProvider::BB_buyListClick);
    // reject() ends in done(), as closing by the title bar does, so both ways out give the same
    // result after a save.
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    updateBuyListButton();
}

TFEditProvider::~TFEditProvider() = default;

// Has to run after each change of m_id. The supply list is looked up by id, and an unsaved
// provider has none.
void TFEditProvider::updateBuyListButton()
{
    d->BB_buyList->setEnabled(m_id > 0);
}

// Members and boxes are changed after the load has succeeded, so a false return leaves the editor
// as it was.
bool TFEditProvider::EditState(const QString& sKeyId)
{
    qv::goods::Provider p;
    try {
        p = qv::goods::loadProvider(qv::programDb(), sKeyId.toLongLong());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
        return false;
    }
    if (p.id < 0)
        return false;
    m_id = p.id;
    m_loaded = p.loaded;
    // A column missing from p.values gives an empty string, which also clears what the box held
    // before.
    for (auto it = d->fields.begin(); it != d->fields.end(); ++it)
        it.value()->setText(p.values.value(it.key()));
    d->DBM_GRemark->setPlainText(p.values.value(u"GRemark"_s));
    // An editor opened on a stored provider stays with that provider; the switch to a new one is
    // not offered.
    d->BB_add->hide();
    updateBuyListButton();
    return true;
}

void TFEditProvider::BB_addClick()
{
    // Id and loaded values are reset together, so the next save stores a new row and is not
    // compared with the previous provider. m_saved stays, because an earlier save still counts
    // when the window closes.
    m_id = -1;
    m_loaded.clear();
    for (QLineEdit* e : std::as_const(d->fields))
        e->clear();
    d->DBM_GRemark->clear();
    d->PC_provider->setCurrentIndex(0);
    updateBuyListButton();
}

void TFEditProvider::BB_saveClick()
{
    qv::goods::Provider p;
    p.id = m_id;
    p.loaded = m_loaded;
    for (auto it = d->fields.cbegin(); it != d->fields.cend(); ++it)
        p.values.insert(it.key(), it.value()->text());
    p.values.insert(u"GRemark"_s, d->DBM_GRemark->toPlainText());
    try {
        qv::goods::saveProvider(qv::programDb(), p);
    } catch (const std::exception& e) {
        qCWarning(lcGoods) << "provider save:" << qv::errorText(e);
        // another counter's change is named; the window keeps what was typed
        qv::reportError(lcGoods, this, u"无法保存供应商信息。"_s, qv::db::saveFailureText(e, u"保存出错。"_s));
        return;
    }
    // Taking id and loaded values back from p makes the next save change this row instead of
    // adding a second one. It also makes the values just saved the new basis for comparison.
    m_id = p.id;
    m_loaded = p.loaded;
    m_saved = true;
    updateBuyListButton();
    qv::hintInfo(u"保存完成！"_s, this);
}

void TFEditProvider::BB_buyListClick()
{
    if (m_id <= 0)
        return;
    // The caption takes the name as it stands in the box, saved or not, while the list itself is
    // chosen by m_id.
    const QString name = d->fields.value(u"GProviderName"_s)->text();
    qv::openWindow(qv::OpenBuyBillList{.providerId = int(m_id), .caption = u"供应商："_s + name + u" 的供应记录"_s}, this);
}

bool TFEditProvider::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QLineEdit*>(o)) {
            // Enter moves on like Tab, and returning true keeps the key from reaching the box or
            // the dialog. The memo has no such filter, so Enter starts a new line there.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFEditProvider::done(int r)
{
    // Once a save has succeeded the result is Accepted however the window is closed, so a caller
    // can tell that its provider list is out of date.
    QDialog::done(m_saved ? QDialog::Accepted : r);
}
