/*
 * Shows a set of received phone contacts in a read-only grid beside the directory tree, and copies
 * them into the directory the user picks. The opener at the end drives it: it builds the window,
 * hands over the contacts, adjusts the columns and runs the window modally. The import works from
 * the contacts kept in the dialog, not from the grid, and runs on a worker thread while a nested
 * event loop waits for it. The outcome is stored in the dialog just before it closes, and the
 * opener picks it up from the finished signal.
 */
#include "ImportNokiaPB.h"

#include "CustomerOpeners.h"
#include "CustomerQuery.h"
#include "DirTree.h"
#include "DirectoryRules.h"
#include "PhoneBookImport.h"

#include "Db.h"
#include "LineGrid.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "ShowProgress.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QSqlDatabase>
#include <QThread>

#include <atomic>
#include <optional>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the first text of the directory box and as the name looked up in the tree. The
// text alone does not allow an import, which also needs a current tree item.
const QString kFirstDirectory = u"我的朋友"_s;

// The grid's columns: field and caption, in the window's order.
QList<qv::grid::LineColumn> contactColumns()
{
    // A column shows what setContacts stores under the same field name, so a name changed here has
    // to match PhoneContact::fieldNames().
    const std::pair<const char16_t*, const char16_t*> cols[] = {
        {u"customname", u"姓名"},   {u"position", u"职务"},   {u"companyname", u"单位名称"},
        {u"mobileno", u"手机号码"}, {u"nomaltel", u"常用电话"}, {u"state", u"省份"},
        {u"city", u"城市"},         {u"street", u"地址"},     {u"worktel", u"公司电话"},
        {u"hometel", u"家庭电话"},  {u"customfax", u"常用传真"}, {u"notes", u"备注"},
        {u"nickname", u"昵称"},     {u"birthday", u"生日"},   {u"email", u"电子邮件"},
        {u"web", u"网址"}};
    QList<qv::grid::LineColumn> out;
    for (const auto& [field, caption] : cols) {
        qv::grid::LineColumn c;
        c.field = QString::fromUtf16(field);
        c.caption = QString::fromUtf16(caption);
        // The name gets 120, the number columns (fields ending in "tel", mobileno and customfax)
        // 105, and the rest 90.
        c.width = c.field == u"customname"_s ? 120 : c.field.endsWith(u"tel"_s) || c.field == u"mobileno"_s ||
                                                         c.field == u"customfax"_s
                                                     ? 105
                                                     : 90;
        c.readOnly = true;
        out << c;
    }
    return out;
}

} // namespace

// Plain pointers to the dialog's widgets: destroying this struct frees none of them.
struct TFImportNokiaPB::Controls {
    qv::grid::LineGrid* DBG_contacts = nullptr;
    QLabel* L_count = nullptr;
    TDirTree* DBTV_dir = nullptr;
    QLineEdit* E_dir = nullptr; // the chosen directory's name
    QLabel* L_hint = nullptr;
    QPushButton* BB_import = nullptr;
    QPushButton* BB_close = nullptr;
};

TFImportNokiaPB::TFImportNokiaPB(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FImportNokiaPB"_s);
    setWindowTitle(u"将手机通讯录导入到系统中"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(980, 560);

    d->DBG_contacts = new qv::grid::LineGrid(this, "DBG_contacts");
    d->DBG_contacts->model()->setColumns(contactColumns());
    d->DBG_contacts->model()->setReadOnly(true);
    d->DBG_contacts->applyColumns();
    d->L_count = make<QLabel>(this, "L_count", u"记录数：0"_s);
    d->DBTV_dir = make<TDirTree>(this, "DBTV_dir");
    d->DBTV_dir->setFolderIcons(true);
    d->E_dir = make<QLineEdit>(this, "E_dir");
    d->E_dir->setReadOnly(true);
    d->E_dir->setText(kFirstDirectory);
    d->L_hint = make<QLabel>(this, "L_hint",
                             u"小提示：1、手机号码重复的记录不导入；2、姓名和电话号码相同的记录不导入；"
                             u"3、“备注”将导入到系统的“特别关注”字段。"_s);
    d->L_hint->setWordWrap(true);
    d->BB_import = make<QPushButton>(this, "BB_import", u"开始导入"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(u"请选择要导入的目录"_s, this));
    side->addWidget(d->E_dir);
    side->addWidget(d->DBTV_dir, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(d->DBG_contacts, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(d->L_count);
    bottom->addWidget(d->L_hint, 1);
    bottom->addWidget(d->BB_import);
    bottom->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top, 1);
    v->addLayout(bottom);
    d->DBTV_dir->setMaximumWidth(260);

    // A failed read is reported and the window is still built; with no directory to choose, the
    // import button then only asks for one.
    try {
        d->DBTV_dir->load(qv::customers::loadDirectories(qv::programDb()));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取目录。"_s, e);
    }
    // "我的朋友" shown at first: the directory of that name when there is one
    for (QTreeWidgetItem* item : d->DBTV_dir->itemsInOrder())
        if (item->text(0) == kFirstDirectory) {
            d->DBTV_dir->setCurrentItem(item);
            break;
        }
    // Connected after the tree is filled and the first directory preselected, so neither step
    // overwrites the text already set in E_dir.
    connect(d->DBTV_dir, &QTreeWidget::currentItemChanged, this, [this] { currentDirectoryChanged(); });
    connect(d->BB_import, &QPushButton::clicked, this, &TFImportNokiaPB::BB_importClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Controls type to delete it.
TFImportNokiaPB::~TFImportNokiaPB() = default;

void TFImportNokiaPB::setContacts(const qv::PhoneContacts& contacts)
{
    // This copy is what BB_importClick hands to the import; the grid lines below are for display
    // only.
    m_contacts = contacts;
    qv::grid::LineModel* m = d->DBG_contacts->model();
    m->clearLines();
    const QStringList& names = qv::PhoneContact::fieldNames();
    for (const qv::PhoneContact& c : contacts) {
        const int row = m->appendLine();
        // Names and values share the index i. Empty values are not set, so their cells stay as
        // appendLine made them.
        for (int i = 0; i < qv::PhoneContact::FieldCount; ++i)
            if (!c.values[static_cast<std::size_t>(i)].isEmpty())
                m->setValue(row, names[i], c.values[static_cast<std::size_t>(i)]);
    }
    d->L_count->setText(u"记录数："_s + QString::number(contacts.size()));
}

void TFImportNokiaPB::SetAndroidPB()
{
    // Works on a copy of the columns and sets it back, then repeats the read-only and applyColumns
    // steps of the constructor. Only the display changes: the values of the hidden columns stay in
    // m_contacts and still go to the import.
    qv::grid::LineModel* m = d->DBG_contacts->model();
    QList<qv::grid::LineColumn> cols = m->columns();
    for (qv::grid::LineColumn& c : cols) {
        if (c.field == u"nomaltel"_s || c.field == u"birthday"_s)
            c.visible = false;
        if (c.field == u"customfax"_s)
            c.caption = u"工作传真"_s;
    }
    m->setColumns(cols);
    m->setReadOnly(true);
    d->DBG_contacts->applyColumns();
}

void TFImportNokiaPB::currentDirectoryChanged()
{
    const QTreeWidgetItem* item = d->DBTV_dir->currentItem();
    // With no current item the box is emptied, which BB_importClick treats as no directory chosen.
    d->E_dir->setText(item ? item->text(0) : QString());
}

void TFImportNokiaPB::BB_importClick()
{
    const std::optional<int> nodeId = d->DBTV_dir->currentId();
    if (d->E_dir->text().isEmpty() || !nodeId) {
        qv::showMessage(u"请选择要导入的目录！"_s, this);
        d->DBTV_dir->setFocus();
        return;
    }
    if (m_contacts.isEmpty()) {
        qv::showMessage(u"没有记录！"_s, this);
        return;
    }
    if (!qv::askYesNo(u"确实要将手机通讯薄导入到目录\""_s + d->E_dir->text() + u"\"中去吗？"_s, this))
        return;
    // the import (all contacts in one transaction) runs on a worker with its own
    // connection, behind a progress box; the window stays responsive
    const QString dbFile = DM_ADOConn ? DM_ADOConn->databaseFile() : QString();
    const int node = *nodeId;
    const qv::PhoneContacts contacts = m_contacts;
    std::optional<qv::customers::ContactImportResult> done;
    std::optional<qv::db::DbError> failed;
    // The lambda uses this function's locals by reference. That holds because the function does
    // not go on to read or leave them before worker->wait() has returned.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // Numbers the runs, giving the connections "phone-book-import-1", "phone-book-import-2"
        // and so on, so that no run reuses an earlier name.
        static std::atomic_int serial{0};
        const QString name = u"phone-book-import-%1"_s.arg(++serial);
        QString error;
        if (qv::db::openExisting(name, dbFile, &error)) {
            // An exception must not leave the thread function, which would end the program, so the
            // error is copied out and reported by the window's thread.
            try {
                done = qv::customers::importContacts(QSqlDatabase::database(name, false), node, contacts);
            } catch (const qv::db::DbError& e) {
                failed = e;
            }
        } else {
            failed = qv::db::DbError(error.isEmpty() ? u"数据库没有打开。"_s : error, qv::db::DbError::Kind::Connection);
        }
        // Runs on success and failure alike. The handle passed to importContacts was a temporary
        // that is gone by now; Qt wants no handle in use when a connection is removed.
        QSqlDatabase::removeDatabase(name);
    }));
    {
        auto* box = new TfrmShowProgress(this);
        box->setWindowTitle(windowTitle());
        box->setTitle(u"正在导入手机通讯录，请稍候......"_s);
        box->setProgressRange(0, 0);
        box->setCancelEnabled(false); // all contacts or none: nothing to stop halfway
        box->show();
        QEventLoop loop;
        // Connected before the start. The signal comes from the worker thread, so quit is queued
        // for this one and takes effect inside exec even if the worker finishes first.
        connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        // Painting and timers go on, but clicks and keys are held back, so the import button
        // cannot start a second run meanwhile.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The finished signal comes shortly before the thread really ends; waiting makes it valid
        // to read the results and to destroy the QThread.
        worker->wait();
        delete box;
    }
    // A run that left neither a result nor an error also counts as failed. The window stays open
    // and m_result is unchanged.
    if (failed || !done) {
        qv::reportError(lcCustomers, this, u"无法导入手机通讯录。"_s,
                        failed ? *failed : qv::db::DbError(u"导入没有完成。"_s));
        return;
    }
    const qv::customers::ContactImportResult r = *done;
    // Must be set before accept(), which emits finished, the moment at which the opener copies the
    // result.
    m_result = {true, r.added, r.duplicates};
    qv::hintInfo(qv::customers::contactImportSummary(r), this);
    accept();
}

namespace qv::customers {

void registerPhoneBookOpeners()
{
    // the phone-book download's import: modal, freed on close
    registerOpener<qv::OpenImportNokiaPB>([](QWidget* parent, const qv::OpenImportNokiaPB& o) {
        qv::ui::Modal<TFImportNokiaPB> w(parent);
        w->setContacts(o.contacts);
        w->SetAndroidPB();
        qv::OpenImportNokiaPB::Result r;
        // The result is taken while the dialog still exists, since it deletes itself on close.
        // Closing without an import passes on the untouched m_result.
        QObject::connect(w.get(), &QDialog::finished, w.get(), [&r, p = w.get()] { r = p->result(); });
        w.exec();
        return r;
    });
}

} // namespace qv::customers
