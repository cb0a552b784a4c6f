/*
 * Runs a dialog that turns an amount, a date, a payee and a purpose into a filled cheque form and
 * shows it in the print preview. Two handlers keep the read-only capitals boxes in step with the
 * amount and the date. Printing gathers the boxes through input(), has them converted to form
 * fields and renders those into the template, which is made first when missing. The two pick lists
 * come from ini files in the program folder, and their blue captions open the same files for
 * editing.
 */
#include "PrintCheck.h"

#include "AppPaths.h"
#include "DateBox.h"
#include "FormEditor.h"
#include "HowSendList.h"
#include "Clock.h"
#include "Money.h"
#include "MsgBox.h"
#include "PrintForm.h"
#include "Report.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QValidator>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;
using qv::ui::make;

namespace {

const QString kChequeEditInfo = u"如果支票模板各项内容的位置没有对齐，可以使用该功能。\r\n\r\n"
                                u"在打开的支票模板中，移动需要调整的文本框的位置至满意为\r\n止，保存退出后即可生效。"_s;
const QString kChequeHint =
    u"提示：1、首次使用，请打印在一张与支票纸张尺寸相同的测试纸上，看一下各项是否对齐位置。若位置有偏差，"
    u"点上面的“修改模板”按钮，打开报表模板，调整位置，然后保存。\n\n"
    u"2、点上面的蓝色按钮“收款人”，“用途”可以编辑常用的收款人列表和用途列表。\n\n"
    u"3、支票上的人民币小写方框内的数字，因为对齐误差，所以需要手工自己填写。"_s;

// The amount box takes what the cheque can write: up to 13 integer digits, two
// decimals, a leading sign; the text as shown ("￥1234.50") too.
class ChequeAmountValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Sorts the text into three states: a wrong shape is Invalid, which makes the line edit refuse
    // the change; a text without a digit yet is Intermediate; for the rest chequeCapitals decides.
    // So 12.345 is refused at its third decimal, while a lone minus sign may stand until typing
    // goes on.
    State validate(QString& input, int&) const override
    {
        static const QRegularExpression shape(u"^￥?-?[0-9,]*(\\.[0-9]{0,2})?$"_s);
        if (!shape.match(input).hasMatch())
            return Invalid;
        QString digits = input;
        // With the currency sign, minus and commas gone, the rest shows whether a digit was typed:
        // "￥-" leaves nothing and "￥." leaves a point. Both must be allowed for the moment, or an
        // amount starting that way could not be typed.
        digits.remove(u"￥"_s).remove(u'-').remove(u',');
        if (digits.isEmpty() || digits == "."_L1)
            return Intermediate;
        // Asks the same conversion that fills edtBigMoney, so an accepted amount has capitals to
        // show.
        return qv::money::chequeCapitals(input) ? Acceptable : Invalid;
    }
};

} // namespace

struct TFPrintCheck::Controls {
    QLineEdit* cxCE_Money = nullptr;
    QLineEdit* edtBigMoney = nullptr;
    qv::ui::DateBox* cxDE_Paydate = nullptr;
    QLineEdit* edtBigYear = nullptr;
    QLineEdit* edtBigMonth = nullptr;
    QLineEdit* edtBigDay = nullptr;
    QPushButton* lblGivewho = nullptr;
    QPushButton* lblUse = nullptr;
    QComboBox* CB_givewho = nullptr;
    QComboBox* CB_Use = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_close = nullptr;
    QLabel* lblHint = nullptr;
};

TFPrintCheck::TFPrintCheck(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FPrintCheck"_s);
    setWindowTitle(u"打印支票"_s);

    auto readOnly = [this](const char* name) {
        auto* e = make<QLineEdit>(this, name);
        e->setReadOnly(true);
        e->setStyleSheet(u"background: #f0f0f0"_s);
        return e;
    };
    auto blueLink = [this](const char* name, const QString& caption) {
        auto* b = make<QPushButton>(this, name, caption);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(u"color: #0000ff; text-decoration: underline; text-align: left"_s);
        return b;
    };

    d->cxCE_Money = make<QLineEdit>(this, "cxCE_Money");
    // setValidator does not take ownership, so the line edit is made the validator's parent and
    // deletes it.
    d->cxCE_Money->setValidator(new ChequeAmountValidator(d->cxCE_Money));
    d->cxCE_Money->setAlignment(Qt::AlignRight);
    d->edtBigMoney = readOnly("edtBigMoney");
    d->cxDE_Paydate = qv::ui::makeDateBox(this, "cxDE_Paydate", u"出票日期"_s);
    d->edtBigYear = readOnly("edtBigYear");
    d->edtBigMonth = readOnly("edtBigMonth");
    d->edtBigDay = readOnly("edtBigDay");
    d->lblGivewho = blueLink("lblGivewho", u"收款人"_s);
    d->lblUse = blueLink("lblUse", u"用途"_s);
    d->CB_givewho = make<QComboBox>(this, "CB_givewho");
    d->CB_givewho->setEditable(true);
    d->CB_Use = make<QComboBox>(this, "CB_Use");
    d->CB_Use->setEditable(true);
    d->BB_print = make<QPushButton>(this, "BB_print", u"准备打印"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改模板"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    d->lblHint = make<QLabel>(this, "lblHint", kChequeHint);
    d->lblHint->setWordWrap(true);
    d->lblHint->setStyleSheet(u"color: #800000"_s);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {d->BB_print, d->BB_edit})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(d->BB_close);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(u"金额小写"_s, this), 0, 0);
    g->addWidget(d->cxCE_Money, 0, 1);
    g->addWidget(new QLabel(u"金额大写"_s, this), 0, 2);
    g->addWidget(d->edtBigMoney, 0, 3, 1, 3);
    g->addWidget(new QLabel(u"出票日期"_s, this), 1, 0);
    g->addWidget(d->cxDE_Paydate, 1, 1);
    g->addWidget(new QLabel(u"大写年"_s, this), 2, 0);
    g->addWidget(d->edtBigYear, 2, 1);
    g->addWidget(new QLabel(u"大写月"_s, this), 2, 2);
    g->addWidget(d->edtBigMonth, 2, 3);
    g->addWidget(new QLabel(u"大写日"_s, this), 2, 4);
    g->addWidget(d->edtBigDay, 2, 5);
    g->addWidget(d->lblGivewho, 3, 0);
    g->addWidget(d->CB_givewho, 3, 1, 1, 5);
    g->addWidget(d->lblUse, 4, 0);
    g->addWidget(d->CB_Use, 4, 1, 1, 5);
    g->setColumnStretch(3, 1);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(buttons);
    lay->addLayout(g);
    lay->addWidget(d->lblHint);
    resize(640, 360);

    // Enter in a box takes the box; it prints nothing
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // textChanged, unlike textEdited, also fires for setText, so the reformatting below and the
    // starting amount refresh the capitals too.
    connect(d->cxCE_Money, &QLineEdit::textChanged, this, &TFPrintCheck::amountChanged);
    // An entry of 1234.5 becomes ￥1234.50 when the edit ends; a text that chequeBoxAmount gives no
    // amount for stays as typed.
    connect(d->cxCE_Money, &QLineEdit::editingFinished, this, [this] {
        // shown as "￥0.00" once typed (the validator let only an amount the
        // cheque can write end the edit)
        if (const auto amount = qv::money::chequeBoxAmount(d->cxCE_Money->text()))
            d->cxCE_Money->setText(qv::finance::chequeAmountText(*amount));
    });
    connect(d->cxDE_Paydate, &qv::ui::DateBox::dateChanged, this, &TFPrintCheck::dateChanged);
    connect(d->BB_print, &QPushButton::clicked, this, &TFPrintCheck::BB_printClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFPrintCheck::BB_editClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->lblGivewho, &QPushButton::clicked, this, &TFPrintCheck::lblGivewhoClick);
    connect(d->lblUse, &QPushButton::clicked, this, &TFPrintCheck::lblUseClick);

    // The file names are appended directly, so programFolder() has to end with a separator.
    // lblGivewhoClick and lblUseClick name the same files and must change together with these.
    for (auto [combo, file] : {std::pair{d->CB_givewho, u"Checkskr.ini"_s}, std::pair{d->CB_Use, u"Checkuse.ini"_s}}) {
        qv::picklist::reloadCombo(combo, qv::programFolder() + file);
        combo->setCurrentIndex(-1); // nothing chosen, the box empty
    }
    d->cxCE_Money->setText(qv::finance::chequeAmountText(0));
    d->cxDE_Paydate->setDate(qv::Clock::today());
    // Fills the three capitals boxes for today even if setDate reported no change.
    dateChanged();
}

// Defined here because unique_ptr needs the complete Controls type to delete it.
TFPrintCheck::~TFPrintCheck() = default;

// The amount is handed on as its shown text; converting or refusing it is left to chequeFields.
qv::finance::ChequeInput TFPrintCheck::input() const
{
    return {d->cxCE_Money->text(), d->cxDE_Paydate->date(), d->CB_givewho->currentText(), d->CB_Use->currentText()};
}

// When the text has no capitals the box is emptied, so it cannot keep those of an earlier amount.
void TFPrintCheck::amountChanged()
{
    d->edtBigMoney->setText(qv::money::chequeCapitals(d->cxCE_Money->text()).value_or(QString()));
}

void TFPrintCheck::dateChanged()
{
    const QDate day = d->cxDE_Paydate->date();
    // An invalid QDate gives 0 for year, month and day, so without the test a zero would go to the
    // capitals functions.
    d->edtBigYear->setText(day.isValid() ? qv::money::yearCapitals(day.year()) : QString());
    d->edtBigMonth->setText(day.isValid() ? qv::money::monthDayCapitals(day.month()) : QString());
    d->edtBigDay->setText(day.isValid() ? qv::money::monthDayCapitals(day.day()) : QString());
}

// A step that fails ends the method with false. The date check stands before the template step, so
// a refused date does not create a file.
bool TFPrintCheck::BB_printClick()
{
    if (!qv::ui::DateBox::checkAll(this))
        return false;
    QString error;
    if (!qv::finance::ensureChequeTemplate(&error)) {
        qv::reportError(lcFinance, this, qv::print::missingTemplateText(), error);
        return false;
    }
    const auto fields = qv::finance::chequeFields(input());
    if (!fields) // the box takes no such amount; a text set from elsewhere is refused here
        return false;
    // PrintError is caught here because an exception must not pass through Qt's signal delivery.
    // The list holds one set of values, for one cheque.
    try {
        const qv::print::PrintTemplate form = qv::print::loadForm(qv::finance::chequeTemplatePath());
        qv::print::previewForm(this, qv::print::renderForm(form, {qv::finance::asFormValues(*fields)}), u"支票模板"_s);
    } catch (const qv::print::PrintError& e) {
        qv::reportError(lcFinance, this, QString(), e.text());
        return false;
    }
    return true;
}

void TFPrintCheck::BB_editClick()
{
    QString error;
    // Editing may come before the first print, so the template is made here as well, giving the
    // editor a file to open.
    if (!qv::finance::ensureChequeTemplate(&error)) {
        qv::reportError(lcFinance, this, qv::print::missingTemplateText(), error);
        return;
    }
    qv::print::editForm(this, qv::finance::chequeTemplatePath(), kChequeEditInfo);
}

void TFPrintCheck::lblGivewhoClick() { TFHowSendList::editList(this, u"Checkskr.ini"_s, u"收款人列表"_s, d->CB_givewho); }

void TFPrintCheck::lblUseClick() { TFHowSendList::editList(this, u"Checkuse.ini"_s, u"用途列表"_s, d->CB_Use); }
