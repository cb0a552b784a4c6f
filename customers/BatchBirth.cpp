/*
 * Lets the user edit the birthdays and reminders of many customers in one grid and save them
 * together. setBirthSql keeps the statement, writes the automatic fills to the database and then
 * loads the grid. From there typed values and the bulk buttons only collect pending edits in the
 * edit model; cellEdited derives the matching birthday cells, and BB_saveClick hands all edits to
 * saveBatchBirthdays. A refused right, read once in the constructor, turns off the fills, the
 * editing and the bulk and save buttons.
 */
#include "BatchBirth.h"
#include "BoxColumns.h"
#include "CustomerRecord.h"

#include "BatchBirthRules.h"
#include "Changes.h"
#include "Clock.h"
#include "CustomerGrid.h"
#include "Db.h"
#include "GridEdit.h"
#include "GridKit.h"
#include "InputBox.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Delphi's clSkyBlue, the fill of every other row.
const QColor kBirthRowSkyBlue(0xA6, 0xCA, 0xF0);

// Takes both forms a birthday cell can have: a QDate, as setBirth puts it there, or a database
// value that still has to be parsed. Null, blank and unreadable values all give an invalid date,
// which callers treat as no birthday.
QDate birthDateOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return {};
    bool ok = false;
    const QDateTime dt = qv::db::parseDateTime(v, &ok);
    return ok ? dt.date() : QDate();
}

// Both ends are included and the order follows the arguments: from 1 to 30 counts up, while from
// this year to 1901 counts down and puts the latest year first. With 3 and 1 the step is -1, so
// the loop yields 3, 2, 1 and stops at 0.
QList<qv::grid::PickEntry> birthNumberEntries(int from, int to)
{
    QList<qv::grid::PickEntry> out;
    const int step = from <= to ? 1 : -1;
    for (int n = from; n != to + step; n += step)
        out.append({QString::number(n), n});
    return out;
}
} // namespace

// Holds plain pointers and owns nothing: the objects are created with the dialog as parent, and Qt
// deletes them with it.
struct TFBatchBirth::Controls {
    qv::grid::GridView* DBGE_List = nullptr;
    qv::grid::EditModel* edit = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* BB_allSolar = nullptr;
    QPushButton* BB_allLunar = nullptr;
    QPushButton* BB_ahead = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFBatchBirth::TFBatchBirth(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FBatchBirth"_s);
    setWindowTitle(u"批量修改生日"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 600);
    m_lookOnly = qv::rightRefused(u"L2"_s);

    d->DBGE_List = new qv::grid::GridView(this, "DBGE_List");
    auto* m = d->DBGE_List->model();
    m->setColumns(qv::customers::batchBirthColumns());
    // Pending edits are addressed by this key and not by row number, which is how
    // setForEveryBirthday can set a value from an id alone.
    m->setKeyField(u"CustomId"_s);
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (r.position() % 2 == 1)
            s.background = kBirthRowSkyBlue;
        return s;
    });
    d->edit = new qv::grid::EditModel(m, this);
    // Everything shown but not listed in batchBirthEditedFields is read-only. The save filters by
    // the same list, so a column made editable here must be added there to be stored.
    QStringList readOnly;
    const QStringList edited = qv::customers::batchBirthEditedFields();
    for (const auto& c : m->columns())
        if (!edited.contains(c.field, Qt::CaseInsensitive))
            readOnly.append(c.field);
    d->edit->setReadOnly(readOnly);
    d->edit->setReadOnlyShaded(false);
    d->edit->setAllReadOnly(m_lookOnly);
    d->edit->setPickList(u"userDefField5"_s,
                         {{qv::customers::birthNoAlarm(), qv::customers::birthNoAlarm()},
                          {qv::customers::birthSolarAlarm(), qv::customers::birthSolarAlarm()},
                          {qv::customers::birthLunarAlarm(), qv::customers::birthLunarAlarm()}});
    QList<qv::grid::PickEntry> ahead;
    for (int n = 0; n <= 18; ++n)
        ahead.append({QString::number(n), QString::number(n)}); // a text column
    d->edit->setPickList(u"userDefField4"_s, ahead);
    d->edit->setDateField(u"CustomBirth"_s);
    // a text cell takes no more than its column holds
    for (const auto& c : m->columns())
        d->edit->setTextLimit(c.field, c.field.compare(u"CustomMemo"_s, Qt::CaseInsensitive) == 0
                                           ? qv::customers::kMemoMaxLength
                                           : qv::ui::declaredLength(u"S_CustomInfo"_s, c.field));
    // A lunar month has at most 30 days, so the day list ends there.
    d->edit->setPickList(u"CnBirthYear"_s, birthNumberEntries(qv::Clock::today().year(), 1901));
    d->edit->setPickList(u"CnBirthMonth"_s, birthNumberEntries(0, 12));
    d->edit->setPickList(u"CnBirthDay"_s, birthNumberEntries(1, 30));
    qv::grid::attachEditing(d->DBGE_List, d->edit);
    d->DBGE_List->applyColumns();

    d->lblCount = make<QLabel>(this, "lblCount", u"记录数："_s);
    d->BB_allSolar = make<QPushButton>(this, "BB_allSolar", u"全部设为公历提醒"_s);
    d->BB_allLunar = make<QPushButton>(this, "BB_allLunar", u"全部设为农历提醒"_s);
    d->BB_ahead = make<QPushButton>(this, "BB_ahead", u"设置提前提醒天数..."_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    for (QPushButton* b : {d->BB_allSolar, d->BB_allLunar, d->BB_ahead, d->BB_save, d->BB_close})
        b->setAutoDefault(false);
    // a user who may not change customers changes nothing here
    for (QPushButton* b : {d->BB_allSolar, d->BB_allLunar, d->BB_ahead, d->BB_save})
        b->setEnabled(!m_lookOnly);

    auto* top = new QHBoxLayout;
    top->addWidget(d->BB_allSolar);
    top->addWidget(d->BB_allLunar);
    top->addWidget(d->BB_ahead);
    top->addStretch(1);
    auto* under = new QHBoxLayout;
    under->addWidget(d->lblCount);
    under->addStretch(1);
    under->addWidget(d->BB_save);
    under->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(d->DBGE_List, 1);
    v->addLayout(under);

    connect(d->BB_allSolar, &QPushButton::clicked, this, &TFBatchBirth::allSolarClick);
    connect(d->BB_allLunar, &QPushButton::clicked, this, &TFBatchBirth::allLunarClick);
    connect(d->BB_ahead, &QPushButton::clicked, this, &TFBatchBirth::aheadDaysClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFBatchBirth::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &TFBatchBirth::reject);
    connect(d->edit, &qv::grid::EditModel::cellEdited, this, &TFBatchBirth::cellEdited);
    // A reload of the edit model changes the number of rows, so the count label follows each
    // reset.
    connect(d->edit, &QAbstractItemModel::modelReset, this, &TFBatchBirth::showCount);
    // customers saved elsewhere show here; what is typed and pending stays
    new qv::ChangeWatch(this, {qv::Entity::Customer}, [this](const qv::ChangeBatch& b) {
        qv::customers::followSavedCustomers(*d->DBGE_List, b.idsOf(qv::Entity::Customer));
    });
}

// Defined here because unique_ptr needs the complete Controls type to delete it, and the header
// only declares that type.
TFBatchBirth::~TFBatchBirth() = default;

qv::grid::EditModel* TFBatchBirth::editModel() const { return d->edit; }

qv::grid::GridView* TFBatchBirth::grid() const { return d->DBGE_List; }

// The fills run before the query so that the grid loads the completed birthdays. If they fail, the
// user is told and the list opens all the same; if the query fails, only the count is refreshed.
// The statement is kept because the bulk buttons run it again later.
void TFBatchBirth::setBirthSql(const qv::customers::CustomerFilter& filter, const qv::customers::DirectoryTree& tree)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_statement = qv::customers::batchBirthStatement(filter, tree);
    if (!m_lookOnly) {
        try {
            qv::customers::fillBirthdaysAtOpening(qv::programDb(), m_statement);
        } catch (const qv::db::DbError& e) {
            // Override cursors stack, so each one set must be restored once. The wait cursor is
            // taken off while the message is open and put back for the query that follows.
            QApplication::restoreOverrideCursor();
            qv::reportError(lcCustomers, this, QString(), u"保存出错。\r\n"_s + e.text());
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    try {
        d->DBGE_List->model()->setQuery(qv::programDb(), m_statement.sql, m_statement.params);
    } catch (const qv::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"无法打开客户资料。"_s, e);
        showCount();
        return;
    }
    QApplication::restoreOverrideCursor();
    showCount();
    // An empty list has no first row to select.
    if (d->edit->rowCount() > 0)
        d->DBGE_List->view()->setCurrentIndex(d->edit->index(0, 0));
}

void TFBatchBirth::showCount() { d->lblCount->setText(u"记录数："_s + QString::number(d->edit->rowCount())); }

// Sends a typed cell to the handler that brings the other birthday cells in line; edits of other
// columns need no follow-up. Names are compared in lower case because their spelling may vary.
void TFBatchBirth::cellEdited(int row, const QString& field)
{
    const QString f = field.toLower();
    if (f == u"personid"_s)
        idCardTyped(row);
    else if (f == u"custombirth"_s)
        solarTyped(row);
    else if (f == u"cnbirthyear"_s || f == u"cnbirthmonth"_s || f == u"cnbirthday"_s)
        lunarTyped(row);
}

// Checks the typed number against the row's birthday. A number with a readable date wins: it fills
// an empty birthday, and it replaces a different one after telling the user both dates. A number
// of wrong length or with an impossible date only brings a warning, and the birthday stays.
void TFBatchBirth::idCardTyped(int row)
{
    const QDate stored = birthDateOf(d->edit->currentValue(row, u"CustomBirth"_s));
    const auto c = qv::customers::checkIdCard(d->edit->currentValue(row, u"PersonId"_s).toString(), stored);
    switch (c.outcome) {
    case qv::customers::IdCardOutcome::Nothing:
    case qv::customers::IdCardOutcome::Same: return;
    case qv::customers::IdCardOutcome::BadLength:
        qv::hintWarning(u"身份证号码必须是15位或者18位数字，请检查！"_s, this);
        return;
    case qv::customers::IdCardOutcome::BadDate: qv::hintWarning(u"身份证号码输入有误！"_s, this); return;
    case qv::customers::IdCardOutcome::Differs:
        qv::hintInfo(qv::customers::idCardDiffersText(c.birthday, stored), this);
        setBirth(row, c.birthday);
        return;
    case qv::customers::IdCardOutcome::Filled: setBirth(row, c.birthday); return;
    }
}

// A cleared or unreadable solar birthday leaves the lunar cells as they are.
void TFBatchBirth::solarTyped(int row)
{
    const QDate birthday = birthDateOf(d->edit->currentValue(row, u"CustomBirth"_s));
    if (birthday.isValid())
        setLunar(row, birthday);
}

// Converts only when year, month and day are all present, so a user filling them one after another
// gets no warning halfway. An impossible lunar date is reported and leaves the solar birthday
// alone.
void TFBatchBirth::lunarTyped(int row)
{
    const QVariant y = d->edit->currentValue(row, u"CnBirthYear"_s);
    const QVariant m = d->edit->currentValue(row, u"CnBirthMonth"_s);
    const QVariant day = d->edit->currentValue(row, u"CnBirthDay"_s);
    for (const QVariant& v : {y, m, day})
        if (v.isNull() || v.toString().trimmed().isEmpty())
            return;
    const QDate solar = qv::customers::lunarBirthdayToSolar(y.toInt(), m.toInt(), day.toInt());
    if (!solar.isValid()) {
        qv::hintWarning(u"该日期不是个合法的农历日期："_s, this);
        return;
    }
    // A solar date that already matches is not written again.
    if (solar != birthDateOf(d->edit->currentValue(row, u"CustomBirth"_s)))
        d->edit->setValue(row, u"CustomBirth"_s, solar);
}

// Sets the solar birthday and derives the lunar cells from the same date, so the two calendars
// cannot drift apart when an ID number supplies the birthday.
void TFBatchBirth::setBirth(int row, const QDate& birthday)
{
    d->edit->setValue(row, u"CustomBirth"_s, birthday);
    setLunar(row, birthday);
}

// Writes year, month and day together or not at all: a date without a valid lunar counterpart
// changes none of them.
void TFBatchBirth::setLunar(int row, const QDate& birthday)
{
    const qv::calendar::LunarDay l = qv::customers::lunarFields(birthday);
    if (!l.isValid())
        return;
    d->edit->setValue(row, u"CnBirthYear"_s, l.year);
    d->edit->setValue(row, u"CnBirthMonth"_s, l.month);
    d->edit->setValue(row, u"CnBirthDay"_s, l.day);
}

// Gives one field the same value for every listed customer who has a birthday. The ids come from
// running the statement again, with a pending birthday taking precedence over the stored one, so a
// birthday typed but not yet saved counts as well. Nothing reaches the database here; the values
// wait for the save. If the read fails, no row has been changed.
void TFBatchBirth::setForEveryBirthday(const QString& field, const QVariant& value)
{
    QList<int> ids;
    try {
        ids = qv::customers::customersWithBirthday(qv::programDb(), m_statement, [this](int id) {
            return d->edit->pendingValue(id, u"CustomBirth"_s);
        });
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取客户资料。"_s, e);
        return;
    }
    for (int id : ids)
        d->edit->setPending(id, field, value);
    // The values are set quietly by id and the views are told once at the end, not once for each
    // customer.
    d->edit->announceAll();
}

void TFBatchBirth::allSolarClick()
{
    if (m_lookOnly)
        return;
    setForEveryBirthday(u"userDefField5"_s, qv::customers::birthSolarAlarm());
    if (d->edit->rowCount() > 0)
        d->DBGE_List->view()->setCurrentIndex(d->edit->index(0, 0));
}

void TFBatchBirth::allLunarClick()
{
    if (m_lookOnly)
        return;
    setForEveryBirthday(u"userDefField5"_s, qv::customers::birthLunarAlarm());
    if (d->edit->rowCount() > 0)
        d->DBGE_List->view()->setCurrentIndex(d->edit->index(0, 0));
}

// Sets the days of advance notice for all customers with a birthday. A blank answer ends without a
// message, while text that parseAheadDays refuses gets a warning. The number is stored as text,
// like the entries of the column's pick list.
void TFBatchBirth::aheadDaysClick()
{
    if (m_lookOnly)
        return;
    const QString text = qv::inputBox(u"批量赋值"_s, u"请输入提前提醒的天数(0-18)"_s, QString(), this);
    if (text.trimmed().isEmpty())
        return;
    const std::optional<int> days = qv::customers::parseAheadDays(text);
    if (!days) {
        qv::hintWarning(u"请输入0-18之间的数字！"_s, this);
        return;
    }
    setForEveryBirthday(u"userDefField4"_s, QString::number(*days));
}

// Saves all pending edits in one go. On an error the message is shown and the edits stay in the
// grid for another try.
void TFBatchBirth::BB_saveClick()
{
    if (m_lookOnly)
        return;
    if (!qv::grid::commitOpenEditor(d->DBGE_List)) // a cell still being typed is taken first
        return;                                     // a refused one was told and stays to correct
    try {
        qv::customers::saveBatchBirthdays(qv::programDb(), d->edit->edits(), qv::Clock::today());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, QString(), u"保存出错。\r\n"_s + e.text());
        return;
    }
    // The window stays open after a save: setResult records the result without closing, and
    // m_saved lets reject report it later.
    m_saved = true;
    qv::hintInfo(u"保存完成！"_s, this);
    d->BB_save->setEnabled(false);
    setResult(QDialog::Accepted);
}

// The close button and Esc both end here, so the result has to come from m_saved; otherwise the
// caller would see Rejected although data was written.
void TFBatchBirth::reject() { done(m_saved ? QDialog::Accepted : QDialog::Rejected); }

void TFBatchBirth::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Without a data module there is no notice to check for.
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
