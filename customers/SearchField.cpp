/*
 * Collects extra customer criteria and merges them with the filter received through setBaseFilter.
 * The constructor lays out nine numbered boxes, two age boxes, a date and an address, then
 * replaces the numbered captions with the user's own. The query button checks the date and the
 * ages first; only when both pass does it build the filter, store it in the customer list's module
 * state and accept. The age boxes are guarded twice, by a key filter while typing and by readAge
 * when the query starts.
 */
#include "SearchField.h"

#include "DateBox.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SearchPerson.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

struct TFSearchField::Controls {
    QList<QLineEdit*> DB_MyField; // DB_MyField1..9
    QList<QLabel*> lblMyField;    // lblMyField1..9
    QLineEdit* edtBegin = nullptr;
    QLineEdit* edtEnd = nullptr;
    qv::ui::DateBox* DE_End = nullptr;
    QLineEdit* edtHomeAddress = nullptr;
    QPushButton* BQuery = nullptr;
    QPushButton* BB_close = nullptr;
};

TFSearchField::TFSearchField(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSearchField"_s);
    setWindowTitle(u"自定义字段查询"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(4);
    for (int i = 1; i <= 9; ++i) {
        const QByteArray label = "lblMyField" + QByteArray::number(i);
        const QByteArray box = "DB_MyField" + QByteArray::number(i);
        auto* l = make<QLabel>(this, label.constData(), u"自定义字段"_s + QString::number(i));
        auto* e = make<QLineEdit>(this, box.constData());
        l->setBuddy(e);
        d->lblMyField.append(l);
        d->DB_MyField.append(e);
        // Two label and box pairs share a grid row. Field 1 gives row 0, column 0; field 2 gives
        // row 0, column 2; field 9 gives row 4, column 0. The fixed criteria below therefore begin
        // at row 5.
        const int row = (i - 1) / 2, col = ((i - 1) % 2) * 2;
        g->addWidget(l, row, col, Qt::AlignRight);
        g->addWidget(e, row, col + 1);
    }
    int row = 5;
    auto* ages = new QHBoxLayout;
    d->edtBegin = make<QLineEdit>(this, "edtBegin");
    d->edtEnd = make<QLineEdit>(this, "edtEnd");
    for (QLineEdit* e : {d->edtBegin, d->edtEnd}) {
        e->setFixedWidth(60);
        e->installEventFilter(this);
    }
    ages->addWidget(d->edtBegin);
    ages->addWidget(new QLabel(u"小于"_s, this));
    ages->addWidget(d->edtEnd);
    ages->addStretch();
    g->addWidget(new QLabel(u"年龄大于"_s, this), row, 0, Qt::AlignRight);
    g->addLayout(ages, row, 1);
    d->DE_End = qv::ui::makeDateBox(this, "DE_End", u"服务结束日期"_s);
    g->addWidget(new QLabel(u"服务结束日期大于等于"_s, this), row, 2, Qt::AlignRight);
    g->addWidget(d->DE_End, row, 3);
    ++row;
    d->edtHomeAddress = make<QLineEdit>(this, "edtHomeAddress");
    g->addWidget(new QLabel(u"家庭地址"_s, this), row, 0, Qt::AlignRight);
    g->addWidget(d->edtHomeAddress, row, 1, 1, 3);
    ++row;
    auto* note = make<QLabel>(this, "lblNote", u"注：年龄查询以生日为准。"_s);
    note->setStyleSheet(u"color: rgb(0,0,255);"_s);
    g->addWidget(note, row, 1, 1, 3);

    auto* buttons = new QHBoxLayout;
    d->BQuery = make<QPushButton>(this, "BQuery", u"查询"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    d->BQuery->setDefault(true);
    d->BB_close->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(d->BQuery);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addLayout(buttons);
    connect(d->BQuery, &QPushButton::clicked, this, &TFSearchField::BQueryClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);

    // the captions the user gave the fields
    try {
        for (const UserFieldCaption& u : userFieldCaptions(qv::programDb())) {
            if (u.field.isEmpty())
                continue;
            // The last character of the field name is the number: a name ending in 3 sets the
            // label at index 2. An ending that is not a digit makes toInt return 0, which the
            // range check drops.
            const int n = u.field.right(1).toInt();
            if (n >= 1 && n <= 9)
                d->lblMyField.at(n - 1)->setText(u.caption);
        }
    } catch (const qv::db::DbError& e) {
        // Without the captions the dialog still works; the numbered default labels simply remain.
        qCWarning(lcCustomers).noquote() << "user fields:" << e.text();
    }
}

TFSearchField::~TFSearchField() = default;

void TFSearchField::setBaseFilter(const CustomerFilter& f) { m_base = f; }

void TFSearchField::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// The age boxes take digits, backspace and the clipboard keys; the rest of the
// keyboard (moving, Tab, Enter) works as in any box.
bool TFSearchField::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (o == d->edtBegin || o == d->edtEnd)) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Returning false passes the key on to the box. Pasted text can thus hold anything, which
        // is why readAge checks the content again.
        if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Cut))
            return false;
        const QString t = k->text();
        // Keys that produce no text, such as the arrows, pass here together with the named editing
        // and dialog keys.
        if (t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab ||
            k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape)
            return false;
        if (t.size() == 1 && t.at(0) >= u'0' && t.at(0) <= u'9' && !(k->modifiers() & Qt::ControlModifier))
            return false;
        return true; // eaten
    }
    return QDialog::eventFilter(o, e);
}

// Returns false only after telling the user and moving the focus to the faulty box. An empty box
// is a success with out left empty, meaning no limit on that side.
bool TFSearchField::readAge(int which, std::optional<int>& out)
{
    QLineEdit* box = which == 0 ? d->edtBegin : d->edtEnd;
    out.reset();
    const QString t = box->text();
    if (t.isEmpty())
        return true;
    // At most nine digits, so the largest value, 999999999, still fits an int. Surrounding blanks
    // and a sign are accepted, and toInt below reads them after trimming.
    static const QRegularExpression whole(u"^\\s*[+-]?\\d{1,9}\\s*$"_s);
    if (!whole.match(t).hasMatch()) {
        qv::showMessage(u"年龄不是数字，请检查！"_s, this);
        box->setFocus();
        return false;
    }
    out = t.trimmed().toInt();
    return true;
}

void TFSearchField::BQueryClick()
{
    // Each check that fails returns before m_filter is assigned, so a refused query leaves the
    // previous filter as it was.
    if (!qv::ui::DateBox::checkAll(this))
        return;
    UserFieldCriteria u;
    for (QLineEdit* e : std::as_const(d->DB_MyField))
        u.myFields.append(e->text().trimmed());
    // The second age is not read when the first is faulty, so a single message appears even if
    // both are wrong.
    if (!readAge(0, u.olderThan) || !readAge(1, u.youngerThan))
        return;
    u.endFrom = d->DE_End->date();
    u.homeAddress = d->edtHomeAddress->text().trimmed();
    // Starts from the base filter on each query, so criteria from an earlier attempt cannot
    // linger.
    m_filter = m_base;
    m_filter.fields = u;
    // Stored before accept, so that the filter is in place by the time the opener learns the
    // dialog has closed.
    TFSearchPerson::setFieldFilter(m_filter);
    accept();
}
