/*
 * Runs a dialog that fills a courier form with sender and receiver data and previews it. The table
 * expressFields() drives the layout, the object names and the form values, so the boxes, the
 * stored sender and setSjr() all depend on its order. The sender is loaded at the start and
 * written back at printing if the user typed in it; the receiver comes through setSjr(), from the
 * opener or a customer picked here. The chosen template is a file name in the express folder and
 * is remembered when it changes.
 */
#include "PrintExpress.h"
#include "ComboKit.h"

#include "FormEditor.h"
#include "MsgBox.h"
#include "Openings.h"
#include "PrintForm.h"
#include "Report.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::ui::make;

namespace {
const QString kExpressEditInfo = u"如果您打印的快递单各项内容的位置没有对齐，可以使用该功能。\r\n\r\n"
                                 u"在打开的该快递单模板中，移动需要调整的文本框的位置至满意为\r\n止，保存退出后即可生效。"_s;
} // namespace

struct TFPrintExpress::Controls {
    // Indexes 0 to 7 are the sender and 8 to 15 the receiver. Loading, saving, setSjr() and
    // values() count on this split.
    std::vector<QLineEdit*> boxes; // in the order of expressFields()
    QComboBox* CB_BillList = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_select = nullptr;
    QPushButton* BB_close = nullptr;
    QMenu* PM_bill = nullptr;
    bool senderChanged = false; // by the user's typing only: the loaded texts do not count
};

TFPrintExpress::TFPrintExpress(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FPrintExpress"_s);
    setWindowTitle(u"打印快递单"_s);

    auto* sender = make<QGroupBox>(this, "GB_sender", u" 发件人信息 "_s);
    auto* receiver = make<QGroupBox>(this, "GB_receiver", u" 收件人资料 "_s);
    auto* senderGrid = new QGridLayout(sender);
    auto* receiverGrid = new QGridLayout(receiver);
    int i = 0;
    // Sets two fields to a grid row, each a label with its box. Field 11 is a receiver field with
    // at = 3, so it lands in row 1 with its label in column 2 and its box in column 3.
    for (const qv::finance::ExpressField& f : qv::finance::expressFields()) {
        const bool isSender = f.element != nullptr;
        QWidget* box = isSender ? sender : receiver;
        QGridLayout* grid = isSender ? senderGrid : receiverGrid;
        // The 8 is the number of sender fields. They have to come first in the table, or the
        // receiver positions would be wrong.
        const int at = isSender ? i : i - 8;
        auto* edit = make<QLineEdit>(box, f.control);
        edit->setMinimumWidth(160);
        grid->addWidget(new QLabel(QString::fromUtf8(f.label), box), at / 2, (at % 2) * 2);
        grid->addWidget(edit, at / 2, (at % 2) * 2 + 1);
        // Receiver boxes are left unconnected, so filling in a receiver does not cause the sender
        // file to be rewritten.
        if (isSender)
            connect(edit, &QLineEdit::textEdited, this, [this] { d->senderChanged = true; });
        d->boxes.push_back(edit);
        ++i;
    }

    auto* billRow = new QHBoxLayout;
    billRow->addWidget(make<QLabel>(this, "lblBillList", u"快递单模板"_s));
    d->CB_BillList = make<QComboBox>(this, "CB_BillList");
    d->CB_BillList->setMinimumWidth(220);
    billRow->addWidget(d->CB_BillList, 1);
    d->PM_bill = new QMenu(this);
    d->PM_bill->setObjectName(u"PM_bill"_s);
    qv::ui::action(d->PM_bill, "N_delete", u"删除(&D)"_s, this, &TFPrintExpress::N_deleteClick);
    qv::ui::action(d->PM_bill, "N_refresh", u"刷新(&R)"_s, this, &TFPrintExpress::refreshTemplates);
    d->CB_BillList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->CB_BillList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_bill->popup(d->CB_BillList->mapToGlobal(p)); });
    // Stores the choice at once rather than at printing. A failed write is just logged, since it
    // costs no more than the remembered choice.
    qv::ui::onValueChanged(d->CB_BillList, this, [this] {
        if (!qv::finance::setChosenExpressTemplate(chosenTemplate()))
            qCWarning(lcFinance) << "ExpressD.ini not written";
    });

    d->BB_print = make<QPushButton>(this, "BB_print", u"准备打印"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改模板"_s);
    d->BB_select = make<QPushButton>(this, "BB_select", u"重新选择客户"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // Stays hidden until showSelectCustomer(true) is called.
    d->BB_select->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->BB_select);
    buttons->addStretch();
    for (QPushButton* b : {d->BB_print, d->BB_edit, d->BB_close})
        buttons->addWidget(b);

    auto* hint = make<QLabel>(this, "lblHint", u"注：如果修改了发件人信息，打印完快递单后系统将自动记忆"_s);
    hint->setStyleSheet(u"color: #0000c0"_s);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(sender);
    lay->addWidget(receiver);
    lay->addLayout(billRow);
    lay->addWidget(hint);
    lay->addLayout(buttons);

    // Enter in a box takes the box; it prints nothing
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    connect(d->BB_print, &QPushButton::clicked, this, &TFPrintExpress::BB_printClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFPrintExpress::BB_editClick);
    connect(d->BB_select, &QPushButton::clicked, this, &TFPrintExpress::BB_selectClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);

    // the sender as remembered, the forms, the last one chosen
    const qv::finance::ShipperValues shipper = qv::finance::readShipper(qv::finance::shipperPath());
    // Bounded on both sides: a short or empty list leaves the remaining sender boxes blank, and a
    // longer one cannot run into the receiver boxes.
    for (int k = 0; k < shipper.size() && k < 8; ++k)
        d->boxes[size_t(k)]->setText(shipper.at(k));
    refreshTemplates();
    // The list must be filled before this lookup. If the remembered template is no longer there,
    // findText gives -1, nothing is selected, and printing will ask for a choice.
    const int stored = d->CB_BillList->findText(qv::finance::chosenExpressTemplate());
    d->CB_BillList->setCurrentIndex(stored);
}

TFPrintExpress::~TFPrintExpress() = default;

// Overwrites all eight receiver boxes, so an empty argument clears its box. The array has to
// follow the receiver order of expressFields(): values[0] goes to box 8, values[7] to box 15.
void TFPrintExpress::setSjr(const QString& aSjrxm, const QString& aMdd, const QString& aSjsf, const QString& aSjcs,
                            const QString& aSjdz, const QString& aSjdwmc, const QString& aSjrdh, const QString& aSjrsj)
{
    const QString values[] = {aSjrxm, aMdd, aSjsf, aSjcs, aSjdz, aSjdwmc, aSjrdh, aSjrsj};
    for (int k = 0; k < 8; ++k)
        d->boxes[size_t(8 + k)]->setText(values[k]);
}

void TFPrintExpress::showSelectCustomer(bool on) { d->BB_select->setVisible(on); }

// Walks the table and the boxes side by side. This fits because the constructor added one box per
// table entry in the same order.
qv::print::FormValues TFPrintExpress::values() const
{
    qv::print::FormValues v;
    size_t k = 0;
    for (const qv::finance::ExpressField& f : qv::finance::expressFields())
        v.insert(QString::fromLatin1(f.field), d->boxes[k++]->text());
    return v;
}

bool TFPrintExpress::senderChanged() const { return d->senderChanged; }

// An empty result means that nothing is selected; printing, editing and deleting test for it
// before they build a path.
QString TFPrintExpress::chosenTemplate() const
{
    return d->CB_BillList->currentIndex() >= 0 ? d->CB_BillList->currentText() : QString();
}

void TFPrintExpress::refreshTemplates()
{
    // Taken before clear(), which drops the selection. The name is kept rather than the index,
    // because files added or removed can move it: with a, b and c listed, c goes from index 2 to 1
    // once a is gone.
    const QString keep = chosenTemplate();
    d->CB_BillList->clear();
    d->CB_BillList->addItems(qv::finance::expressTemplates(qv::finance::expressFolder()));
    // Filling an empty combo box makes Qt select the first entry, so -1 is set explicitly when
    // nothing was chosen before. A kept name that has disappeared gives -1 as well.
    d->CB_BillList->setCurrentIndex(keep.isEmpty() ? -1 : d->CB_BillList->findText(keep));
}

// Checks the template and the phone length, stores a changed sender, then loads and previews the
// form. False means one of the checks or the form failed; a sender that could not be saved is
// reported but does not stop the preview.
bool TFPrintExpress::BB_printClick()
{
    const QString name = chosenTemplate();
    if (name.isEmpty()) {
        qv::hintWarning(u"请选择快递单模板！"_s, this);
        d->CB_BillList->setFocus();
        return false;
    }
    // Found by the object name that the constructor took from the field table, so a new name there
    // has to be followed here.
    QLineEdit* phone = findChild<QLineEdit*>(u"cxTE_sjrdh"_s);
    if (qv::finance::receiverPhoneTooLong(phone->text())) {
        qv::showMessage(u"收件人电话太长了，可能超出了打印长度，请检查。"_s, this);
        phone->setFocus();
        return false;
    }
    // Done before the form is loaded, so a template that fails to load does not cost the user the
    // typed sender.
    if (d->senderChanged) {
        QStringList sender;
        for (size_t k = 0; k < 8; ++k)
            sender.append(d->boxes[k]->text());
        QString error;
        if (qv::finance::writeShipper(qv::finance::shipperPath(), sender, &error))
            d->senderChanged = false;
        else // the old file stays; the flag too, so the next print tries again
            qv::reportError(lcFinance, this, u"无法保存发件人信息。"_s, error);
    }
    // Plain joining, so expressFolder() has to end with a separator; BB_editClick builds its path
    // the same way.
    const QString path = qv::finance::expressFolder() + name;
    try {
        const qv::print::PrintTemplate form = qv::print::loadForm(path);
        qv::print::previewForm(this, qv::print::renderForm(form, {values()}), qv::finance::expressCaption(name));
    } catch (const qv::print::PrintError& e) {
        qv::reportError(lcFinance, this, QString(), e.text());
        return false;
    }
    return true;
}

void TFPrintExpress::BB_editClick()
{
    const QString name = chosenTemplate();
    if (name.isEmpty()) {
        qv::hintWarning(u"请选择快递单模板！"_s, this);
        return;
    }
    qv::print::editForm(this, qv::finance::expressFolder() + name, kExpressEditInfo);
}

void TFPrintExpress::BB_selectClick()
{
    const auto r = qv::openWindow(qv::OpenCustomerList{.picker = qv::OpenCustomerList::Picker::Customer}, this);
    // Without a pick the receiver boxes stay as they are. The city is passed twice, once as aMdd
    // and once as aSjcs.
    if (r.picked)
        setSjr(r.picked->name, r.picked->city, r.picked->province, r.picked->city, r.picked->address,
               r.picked->company, r.picked->tel, r.picked->mobile);
}

void TFPrintExpress::N_deleteClick()
{
    const QString name = chosenTemplate();
    if (name.isEmpty()) {
        qv::hintWarning(u"请选择要删除的快递单模板！"_s, this);
        return;
    }
    const QString folder = qv::finance::expressFolder();
    // Shows the full path, so the user sees which file will go before agreeing.
    if (!qv::askYesNo(u"确定要删除快递单模板："_s + QDir(folder).filePath(name) + u"？"_s, this))
        return;
    QStringList listed;
    for (int k = 0; k < d->CB_BillList->count(); ++k)
        listed.append(d->CB_BillList->itemText(k));
    // The list is read again after a deletion alone. The deleted name is then not found, so no
    // template stays selected. Failed and NotAllowed share one message.
    switch (qv::finance::deleteExpressTemplate(folder, name, listed)) {
    case qv::finance::TemplateDelete::Missing: qv::showMessage(u"文件不存在！"_s, this); return;
    case qv::finance::TemplateDelete::Deleted:
        refreshTemplates();
        qv::hintInfo(u"删除完成。"_s, this);
        return;
    case qv::finance::TemplateDelete::Failed:
    case qv::finance::TemplateDelete::NotAllowed: qv::hintWarning(u"删除失败！"_s, this); return;
    }
}
