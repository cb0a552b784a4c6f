/*
 * The window fills its controls from the settings files, lets the user change them and writes them
 * back on OK. The constructor builds the controls first and loads them second, because load writes
 * into what build created. At the end of load two snapshots are taken, the files as read and the
 * controls as shown, and BB_okClick passes both to the save together with the present contents.
 * The walk-in customer is shown through SetCustomId, both on loading and after a choice in the
 * customer list.
 */
#include "RetailSetup.h"

#include "AppPaths.h"
#include "Db.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "Statement.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "TextBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Takes the customer id as its only parameter.
const qv::db::Statement kCustomName{"sales.walkInCustomer", u"select CustomName from S_CustomInfo where CustomId = ?"};

// These texts are both the choices of the box and what load searches for, so a stored number must
// match one of them exactly to be selected.
const QStringList& amountDecimals()
{
    static const QStringList list{u"0"_s, u"2"_s, u"3"_s};
    return list;
}

QLabel* hint(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

// The file name is appended directly, so the folder must end with a separator. Empty texts are
// skipped and close the gap: with Style1 and Style3 filled and Style2 empty, Style3 gets index 1.
// The settings store that index, not the style number. A file without any text gives an empty
// list, not the built-in names.
QStringList TFRetailSetup::billStyles(const QString& folder)
{
    const QString path = folder + u"BillStyle.ini"_s;
    if (!QFileInfo::exists(path))
        return {u"样式1"_s, u"样式2"_s, u"样式3"_s, u"样式4"_s, u"小票"_s};
    const qv::IniFile ini(path);
    QStringList out;
    for (int i = 1; i <= 8; ++i) {
        const QString text = ini.readString(u"Style%1"_s.arg(i), u"Text"_s);
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

TFRetailSetup::TFRetailSetup(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"零售和批发默认设置"_s);
    build();
    load();
    setMinimumWidth(640);
    resize(680, 740);
}

void TFRetailSetup::build()
{
    using qv::ui::make;
    auto* top = new QVBoxLayout(this);
    auto* upper = new QHBoxLayout;
    top->addLayout(upper);

    // Builds the retail and the wholesale group alike. The boxes are passed as references to the
    // member pointers, so the call itself sets the members that load and collect use later.
    const auto saleGroup = [&](const QString& title, const char* style, const QString& styleLabel, const char* send,
                               const char* pay, QComboBox*& styleBox, QLineEdit*& sendBox, QLineEdit*& payBox) {
        auto* g = new QGroupBox(title, this);
        auto* f = new QFormLayout(g);
        styleBox = make<QComboBox>(g, style);
        sendBox = make<QLineEdit>(g, send);
        payBox = make<QLineEdit>(g, pay);
        // The limit also cuts text set by the program, so a longer stored text appears shortened.
        // The snapshot in load is taken from the box and holds the same shortened text, so this
        // alone does not count as a change.
        sendBox->setMaxLength(50);
        payBox->setMaxLength(50);
        f->addRow(styleLabel, styleBox);
        f->addRow(u"送货方式"_s, sendBox);
        f->addRow(u"付款方式"_s, payBox);
        upper->addWidget(g);
    };
    saleGroup(u"零售"_s, "cbRetailStyle", u"默认零售报表"_s, "edtRetailSend", "edtRetailPay", cbRetailStyle,
              edtRetailSend, edtRetailPay);
    saleGroup(u"批发"_s, "cbWholeStyle", u"默认批发报表"_s, "edtWholeSend", "edtWholePay", cbWholeStyle, edtWholeSend,
              edtWholePay);

    auto* other = new QGroupBox(u"其它"_s, this);
    auto* of = new QGridLayout(other);
    cbAmountDec = make<QComboBox>(other, "cbAmountDec");
    cbAmountDec->addItems(amountDecimals());
    of->addWidget(new QLabel(u"数量小数位数"_s, other), 0, 0);
    of->addWidget(cbAmountDec, 0, 1);
    chkProfit = make<QCheckBox>(other, "chkProfit", u"销售的商品成本单价为0不警告"_s);
    of->addWidget(chkProfit, 0, 2, 1, 2);
    edtCustomName = make<QLineEdit>(other, "edtCustomName");
    // Name and id can't be typed, so they change only together, through SetCustomId.
    edtCustomName->setReadOnly(true);
    edtCustomId = make<QLineEdit>(other, "edtCustomId");
    edtCustomId->setReadOnly(true);
    edtCustomId->setMaximumWidth(60);
    SB_custom = make<QPushButton>(other, "SB_custom", u"设置"_s);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a line edit
    // would then press one. It is switched off for all the buttons of this window, so Enter
    // neither saves nor opens anything.
    SB_custom->setAutoDefault(false);
    of->addWidget(new QLabel(u"散客"_s, other), 1, 0);
    of->addWidget(edtCustomName, 1, 1);
    of->addWidget(edtCustomId, 1, 2);
    of->addWidget(SB_custom, 1, 3);
    top->addWidget(other);
    top->addWidget(hint(this, u"提示1：销售时，如果选的是零售，默认的商品单价为零售价；如果选的是批发，则默认的单价为批发价。"_s));
    top->addWidget(hint(this, u"提示2：有些时候销售的顾客没有登记客户资料，可以当做散客处理，按CTRL+F9快捷键，自动打开销售登记"
                              u"窗口。散客可以在上图中设定。本功能可以加速销售登记的录入。"_s));

    auto* sms = new QGroupBox(u"售后短信模板"_s, this);
    auto* sg = new QGridLayout(sms);
    chkUseSms = make<QCheckBox>(sms, "chkUseSms", u"使用短信模板"_s);
    cbNameType = make<QComboBox>(sms, "cbNameType");
    // The setting stores the position in this list, so the order of the entries matters.
    cbNameType->addItems(qv::goods::salutationTypes());
    memoTemplate = make<qv::ui::TextBox>(sms, "memoTemplate");
    memoTemplate->setMaximumHeight(70);
    BB_restore = make<QPushButton>(sms, "BB_restore", u"恢复原始模板"_s);
    BB_restore->setAutoDefault(false);
    sg->addWidget(chkUseSms, 0, 0);
    sg->addWidget(new QLabel(u"称呼类型"_s, sms), 0, 1);
    sg->addWidget(cbNameType, 0, 2);
    sg->addWidget(BB_restore, 0, 3);
    sg->addWidget(memoTemplate, 1, 0, 1, 4);
    sg->addWidget(hint(sms, u"[称呼]：客户姓名称呼类型　[金额]：本次销售的总金额　[积分]：本次销售的积分\n"
                            u"[目前积分]：客户总共的积分　[产品明细]：所销售的产品名称和数量"_s),
                  2, 0, 1, 4);
    top->addWidget(sms);

    auto* adv = new QGroupBox(u"高级设置"_s, this);
    auto* ag = new QGridLayout(adv);
    chkUseTitle = make<QCheckBox>(adv, "chkUseTitle", u"使用以下名称替换默认的字段名称"_s);
    ag->addWidget(chkUseTitle, 0, 0, 1, 4);
    // Places two checkbox and text pairs in a grid row, below the heading checkbox in row 0. For
    // example, at = 3 gives row 1 + 3 / 2 = 2 with the checkbox in column 2 and the text in column
    // 3; at = 4 starts row 3 in column 0.
    const auto caption = [&](int at, const QString& label, const char* chk, const char* edt, QCheckBox*& box,
                             QLineEdit*& text) {
        box = make<QCheckBox>(adv, chk, label);
        text = make<QLineEdit>(adv, edt);
        ag->addWidget(box, 1 + at / 2, (at % 2) * 2);
        ag->addWidget(text, 1 + at / 2, (at % 2) * 2 + 1);
    };
    caption(0, u"送货方式"_s, "chkHowSend", "edtHowSend", chkHowSend, edtHowSend);
    caption(1, u"付款方式"_s, "chkHowPay", "edtHowPay", chkHowPay, edtHowPay);
    caption(2, u"业务归属"_s, "chkWhoSale", "edtWhoSale", chkWhoSale, edtWhoSale);
    caption(3, u"合同编号"_s, "chkContractNo", "edtContractNo", chkContractNo, edtContractNo);
    caption(4, u"开票日期"_s, "chkVoiceDate", "edtVoiceDate", chkVoiceDate, edtVoiceDate);
    ag->addWidget(hint(adv, u"提示3：勾选后，销售登记和销售管理中的送货方式、付款方式、业务归属、合同编号、开票日期将显示为"
                            u"上面填写的名称。非特别需要，建议不要勾选高级设置。"_s),
                  4, 0, 1, 4);
    top->addWidget(adv);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_ok = make<QPushButton>(this, "BB_ok", u"确定(&O)"_s);
    BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    BB_ok->setAutoDefault(false);
    BB_close->setAutoDefault(false);
    buttons->addWidget(BB_ok);
    buttons->addWidget(BB_close);
    top->addLayout(buttons);

    connect(BB_ok, &QPushButton::clicked, this, &TFRetailSetup::BB_okClick);
    connect(BB_close, &QPushButton::clicked, this, &TFRetailSetup::reject);
    // Only the text box changes here; the file keeps its template until OK is pressed.
    connect(BB_restore, &QPushButton::clicked, this,
            [this] { memoTemplate->setPlainText(qv::goods::originalSmsTemplate()); });
    connect(SB_custom, &QPushButton::clicked, this, &TFRetailSetup::SB_customClick);
}

void TFRetailSetup::load()
{
    const QString folder = qv::programFolder();
    // bill styles
    const QStringList styles = billStyles(folder);
    cbRetailStyle->addItems(styles);
    cbWholeStyle->addItems(styles);
    // the keys
    const qv::goods::RetailConfig c = qv::goods::readRetailConfig(folder);
    // An index past the end of the list selects nothing: a stored 6 with five styles gives -1.
    // This can happen when BillStyle.ini has fewer texts than before.
    cbRetailStyle->setCurrentIndex(c.retail.defaultStyle < cbRetailStyle->count() ? c.retail.defaultStyle : -1);
    edtRetailSend->setText(c.retail.send);
    edtRetailPay->setText(c.retail.pay);
    cbWholeStyle->setCurrentIndex(c.whole.defaultStyle < cbWholeStyle->count() ? c.whole.defaultStyle : -1);
    edtWholeSend->setText(c.whole.send);
    edtWholePay->setText(c.whole.pay);
    // A number that is not offered, such as 1, is not found and leaves the box without a
    // selection; collect then reports 2.
    cbAmountDec->setCurrentIndex(cbAmountDec->findText(QString::number(c.amountDec)));
    chkProfit->setChecked(c.profitChk);
    chkUseSms->setChecked(c.isUseSms);
    // An unknown salutation type falls back to the first entry, so this box is not left blank as
    // the style boxes can be.
    cbNameType->setCurrentIndex(c.nameType >= 0 && c.nameType < cbNameType->count() ? c.nameType : 0);
    chkUseTitle->setChecked(c.useTitle);
    const std::pair<QCheckBox*, QLineEdit*> boxes[] = {{chkHowSend, edtHowSend},
                                                       {chkHowPay, edtHowPay},
                                                       {chkWhoSale, edtWhoSale},
                                                       {chkContractNo, edtContractNo},
                                                       {chkVoiceDate, edtVoiceDate}};
    // Both arrays must keep the same order, because the loop pairs them by position.
    const qv::goods::CaptionSwitch* values[] = {&c.howSend, &c.howPay, &c.whoSale, &c.contractNo, &c.voiceDate};
    for (int i = 0; i < 5; ++i) {
        boxes[i].first->setChecked(values[i]->on);
        boxes[i].second->setText(values[i]->text);
    }
    // the template
    memoTemplate->setPlainText(qv::goods::readSmsTemplate(folder));
    // the walk-in customer
    SetCustomId(c.defaultCustom);
    m_stored = {c, qv::goods::readSmsTemplate(folder)};
    // This has to stay the last step: a control filled later would look like a change by the user.
    // The two snapshots can differ from the start. With 1 decimal in the file, m_stored holds 1
    // and m_shown holds 2, and an untouched window collects 2 again, which equals m_shown.
    m_shown = {collect(), memoTemplate->toPlainText()};
}

void TFRetailSetup::SetCustomId(const QString& sId)
{
    // The old name goes first, so an empty id, an unknown id or a failed read can't leave the
    // previous customer's name beside the new id. The id is shown as given and trimmed only for
    // the query.
    edtCustomName->clear();
    edtCustomId->setText(sId);
    if (sId.trimmed().isEmpty())
        return;
    try {
        const QVariant name = qv::db::scalar(qv::programDb(), kCustomName, {sId.trimmed()});
        // An invalid value means that no customer has this id; the id stays visible with an empty
        // name.
        if (name.isValid())
            edtCustomName->setText(name.toString());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取散客资料。"_s, e);
    }
}

void TFRetailSetup::SB_customClick()
{
    qv::OpenCustomerList open;
    open.picker = qv::OpenCustomerList::Picker::Customer;
    // An empty or non-numeric id becomes 0 here.
    open.locate = edtCustomId->text().toInt();
    const auto r = qv::openWindow(open, this);
    // Closing the list without a choice leaves the present customer as it is.
    if (r.picked)
        SetCustomId(QString::number(r.picked->customId));
}

qv::goods::RetailConfig TFRetailSetup::collect() const
{
    // Starts from the file's present contents, so settings that have no control in this window
    // keep their values instead of falling back to defaults.
    qv::goods::RetailConfig c = qv::goods::readRetailConfig(qv::programFolder());
    // The style is saved as the list index, which is -1 when nothing is selected.
    c.retail = {edtRetailSend->text(), edtRetailPay->text(), cbRetailStyle->currentIndex()};
    c.whole = {edtWholeSend->text(), edtWholePay->text(), cbWholeStyle->currentIndex()};
    c.amountDec = cbAmountDec->currentIndex() >= 0 ? cbAmountDec->currentText().toInt() : 2;
    c.profitChk = chkProfit->isChecked();
    c.defaultCustom = edtCustomId->text();
    c.isUseSms = chkUseSms->isChecked();
    c.nameType = cbNameType->currentIndex();
    c.useTitle = chkUseTitle->isChecked();
    c.howSend = {chkHowSend->isChecked(), edtHowSend->text()};
    c.howPay = {chkHowPay->isChecked(), edtHowPay->text()};
    c.whoSale = {chkWhoSale->isChecked(), edtWhoSale->text()};
    c.contractNo = {chkContractNo->isChecked(), edtContractNo->text()};
    c.voiceDate = {chkVoiceDate->isChecked(), edtVoiceDate->text()};
    return c;
}

// Only a completed save reaches accept. When the files no longer match what was read, or writing
// fails, the window stays open with the user's entries, and the caller does not see Accepted.
void TFRetailSetup::BB_okClick()
{
    const QString folder = qv::programFolder();
    QString error;
    // both files first; only then is the save reported
    switch (qv::goods::saveRetailSettings(folder, m_stored, m_shown, {collect(), memoTemplate->toPlainText()}, &error)) {
    case qv::goods::SettingsSave::Saved: break;
    case qv::goods::SettingsSave::Stale: qv::hintWarning(qv::goods::kStaleRetailText, this); return;
    case qv::goods::SettingsSave::Failed: qv::reportError(lcSales, this, u"无法保存设置。"_s, error); return;
    }
    qv::messageBox(this, u"保存完成。"_s, u"提示"_s);
    accept();
}
