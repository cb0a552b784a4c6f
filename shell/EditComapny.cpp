/*
 * Shows the shop's record in six line edits and writes it back on request. The constructor builds
 * the boxes, ties each to its column and fills them from the program database, keeping the record
 * it read in m_loaded. The save handler collects the boxes into a new record and passes both
 * records to the company save; only after that succeeds does the data module get the new name and
 * the dialog close. The openers let other windows bring up this dialog and the about box by
 * request type.
 */
#include "EditComapny.h"
#include "BoxColumns.h"
#include "Openings.h"

#include "About.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <tuple>

using namespace Qt::StringLiterals;

namespace qv::company {

void registerCompanyOpeners()
{
    // The dialog lives on the stack, so each request builds a new one, which reads the record
    // again; exec() holds the caller until it closes.
    qv::registerOpener<OpenCompanyName>([](QWidget* parent, const OpenCompanyName&) {
        qv::ui::Modal<TFEditComapny> d(parent);
        d.exec();
    });
    qv::registerOpener<OpenAbout>([](QWidget* parent, const OpenAbout&) {
        qv::ui::Modal<TFabout> d(parent);
        d.exec();
    });
}

} // namespace qv::company

// Plain pointers without ownership: the widgets are children of the dialog and Qt deletes them,
// while the unique_ptr frees only this struct.
struct TFEditComapny::Controls {
    QLineEdit* DBE_CompanyName = nullptr;
    QLineEdit* DBE_CompanyTel = nullptr;
    QLineEdit* DBE_CompanyFax = nullptr;
    QLineEdit* DBE_StrDef1 = nullptr;
    QLineEdit* DBE_CompanyAddress = nullptr;
    QLineEdit* DBE_CompanyRemark = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

// Defined here because the unique_ptr needs the complete Controls to delete it, and the header
// only declares that type.
TFEditComapny::~TFEditComapny() = default;

TFEditComapny::TFEditComapny(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FEditComapny"_s);
    setWindowTitle(u"公司名称编辑"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Height 0 leaves the height to the layout, which raises it to what the rows need.
    resize(460, 0);

    d->DBE_CompanyName = qv::ui::make<QLineEdit>(this, "DBE_CompanyName");
    d->DBE_CompanyTel = qv::ui::make<QLineEdit>(this, "DBE_CompanyTel");
    d->DBE_CompanyFax = qv::ui::make<QLineEdit>(this, "DBE_CompanyFax");
    d->DBE_StrDef1 = qv::ui::make<QLineEdit>(this, "DBE_StrDef1");
    d->DBE_CompanyAddress = qv::ui::make<QLineEdit>(this, "DBE_CompanyAddress");
    d->DBE_CompanyRemark = qv::ui::make<QLineEdit>(this, "DBE_CompanyRemark");
    // Only the first entry spells out the tuple type; the list takes its element type from it and
    // the other braces convert. The e-mail address is kept in the column StrDef1.
    for (const auto& [box, column, caption] : {std::tuple<QLineEdit*, const char16_t*, const char16_t*>{
                                                   d->DBE_CompanyName, u"CompanyName", u"公司名称"},
                                               {d->DBE_CompanyTel, u"CompanyTel", u"电话"},
                                               {d->DBE_CompanyFax, u"CompanyFax", u"传真"},
                                               {d->DBE_StrDef1, u"StrDef1", u"电子邮件"},
                                               {d->DBE_CompanyAddress, u"CompanyAddress", u"公司地址"},
                                               {d->DBE_CompanyRemark, u"CompanyRemark", u"备注"}})
        qv::ui::bindColumn(box, u"S_CompanyName"_s, QString::fromUtf16(column), QString::fromUtf16(caption));
    d->BB_save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // Push buttons in a QDialog are auto-default otherwise, and Enter in a line edit would press
    // one of them.
    d->BB_save->setAutoDefault(false);
    d->BB_close->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(u"公司名称"_s, d->DBE_CompanyName);
    form->addRow(u"电话"_s, d->DBE_CompanyTel);
    form->addRow(u"传真"_s, d->DBE_CompanyFax);
    form->addRow(u"电子邮件"_s, d->DBE_StrDef1);
    form->addRow(u"公司地址"_s, d->DBE_CompanyAddress);
    form->addRow(u"备注"_s, d->DBE_CompanyRemark);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);

    connect(d->BB_save, &QPushButton::clicked, this, &TFEditComapny::BB_saveClick);
    // Closing drops whatever was typed, without a question.
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);

    // A failed read is reported and the dialog still opens, with its boxes blank.
    try {
        const auto r = qv::company::read(qv::programDb());
        m_loaded = r;
        d->DBE_CompanyName->setText(r.name);
        d->DBE_CompanyTel->setText(r.tel);
        d->DBE_CompanyFax->setText(r.fax);
        d->DBE_StrDef1->setText(r.email);
        d->DBE_CompanyAddress->setText(r.address);
        d->DBE_CompanyRemark->setText(r.remark);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, QString(), e);
    }
}

void TFEditComapny::BB_saveClick()
{
    qv::company::CompanyRecord r;
    r.name = d->DBE_CompanyName->text();
    r.tel = d->DBE_CompanyTel->text();
    r.fax = d->DBE_CompanyFax->text();
    r.email = d->DBE_StrDef1->text();
    r.address = d->DBE_CompanyAddress->text();
    r.remark = d->DBE_CompanyRemark->text();
    try {
        qv::company::save(qv::programDb(), m_loaded, r);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, u"无法保存。"_s, e);
        // The dialog stays open with the typed text, so the user can try again.
        return;
    }
    qv::messageBox(this, u"保存完成！"_s, u"提示"_s, qv::MbIcon::Information);
    // Reached only after a successful save, so the title never shows a name the database refused.
    // The data module may be absent.
    if (DM_ADOConn)
        DM_ADOConn->setTitleName(r.name);
    accept();
}

void TFEditComapny::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore after minimizing;
    // skipping it keeps the notice check to shows made by the program.
    if (!e->spontaneous() && DM_ADOConn)
        DM_ADOConn->checkNotice();
}
