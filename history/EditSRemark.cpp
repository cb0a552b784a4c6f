/*
 * Shows one memo of a customer in a small form and moves it between the boxes and its stored
 * record. An opener clears the boxes for a new memo or loads a stored one, and FHistoryId then
 * decides what a save starts from: 0 gives an empty record, another id the loaded copy in
 * m_loaded. After a successful save both members take over the stored record, so further saves go
 * on from there. The attached file is kept as path text and is looked at when its button is
 * clicked.
 */
#include "EditSRemark.h"

#include "BoxColumns.h"
#include "Browser.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "FileChooser.h"
#include "MsgBox.h"
#include "NoticeRules.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::history;

// The pointers are null until buildControls fills them, so the constructor calls it before a slot
// or EditState can reach them.
struct TFEditSRemark::Controls {
    QLineEdit* DBCB_customId = nullptr;
    qv::ui::DateBox* DBE_recTime = nullptr;
    QLineEdit* DBE_subject = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QLineEdit* DBE_nextContent = nullptr;
    QPushButton* btnFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* bb_exit = nullptr;
};

TFEditSRemark::TFEditSRemark(QWidget* parent)
    : TCustomerRowEditor(parent, "FEditSRemark", u"备忘记事"_s), d(std::make_unique<Controls>())
{
    buildControls();
}

// Defined here because unique_ptr needs the complete Controls to delete it, and the header only
// declares that type.
TFEditSRemark::~TFEditSRemark() = default;

// Lays out one grid row per field, connects the buttons last and leaves the boxes without values;
// BB_appendClick or EditState must fill them.
void TFEditSRemark::buildControls()
{
    resize(520, 380);
    auto* grid = new QGridLayout;
    auto label = [this](const char* name, const QString& text) { return qv::ui::make<QLabel>(this, name, text); };
    int row = 0;
    d->DBCB_customId = makeCustomerBox();
    grid->addWidget(label("lblCustom", u"客户姓名"_s), row, 0);
    grid->addWidget(d->DBCB_customId, row, 1);
    ++row;
    d->DBE_recTime = qv::ui::makeDateBox(this, "DBE_recTime", u"日期"_s);
    grid->addWidget(label("lblRecTime", u"日期"_s), row, 0);
    grid->addWidget(d->DBE_recTime, row, 1);
    ++row;
    d->DBE_subject = qv::ui::make<QLineEdit>(this, "DBE_subject");
    grid->addWidget(label("lblSubject", u"摘要"_s), row, 0);
    grid->addWidget(d->DBE_subject, row, 1);
    ++row;
    d->DBMemo1 = qv::ui::make<qv::ui::TextBox>(this, "DBMemo1");
    grid->addWidget(label("lblContent", u"备注"_s), row, 0, Qt::AlignTop);
    grid->addWidget(d->DBMemo1, row, 1);
    // The note row takes the spare height when the window grows; the one-line rows keep theirs.
    grid->setRowStretch(row, 1);
    ++row;
    d->btnFile = qv::ui::make<QPushButton>(this, "btnFile", u"文件"_s);
    // A real button made to look like a link, so it stays reachable by keyboard and sends clicked
    // like the others.
    d->btnFile->setFlat(true);
    d->btnFile->setCursor(Qt::PointingHandCursor);
    d->btnFile->setStyleSheet(u"QPushButton { color: blue; text-decoration: underline; border: none; }"_s);
    d->DBE_nextContent = qv::ui::make<QLineEdit>(this, "DBE_nextContent");
    d->btnBrowse = qv::ui::make<QPushButton>(this, "btnBrowse", u"浏览..."_s);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(d->DBE_nextContent, 1);
    fileRow->addWidget(d->btnBrowse);
    qv::ui::bindColumn(d->DBE_subject, u"S_CustomHistory"_s, u"recSubject"_s, u"摘要"_s);
    qv::ui::bindColumn(d->DBMemo1, u"S_CustomHistory"_s, u"recContent"_s, u"备注"_s);
    qv::ui::bindColumn(d->DBE_nextContent, u"S_CustomHistory"_s, u"NextContent"_s, u"文件"_s);
    grid->addWidget(d->btnFile, row, 0);
    grid->addLayout(fileRow, row, 1);

    d->BB_append = qv::ui::make<QPushButton>(this, "BB_append", u"新增(&A)"_s);
    d->BB_save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->bb_exit = qv::ui::make<QPushButton>(this, "bb_exit", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {d->BB_append, d->BB_save, d->bb_exit}) {
        // Push buttons in a QDialog are autoDefault unless told otherwise, and Enter in a line box
        // would then press one. Turned off here and for the two file buttons, so Enter in the
        // subject neither saves nor closes.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    d->btnFile->setAutoDefault(false);
    d->btnBrowse->setAutoDefault(false);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid, 1);
    v->addLayout(buttons);

    connect(d->BB_append, &QPushButton::clicked, this, &TFEditSRemark::BB_appendClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditSRemark::BB_saveClick);
    connect(d->bb_exit, &QPushButton::clicked, this, &TFEditSRemark::bb_exitClick);
    connect(d->btnBrowse, &QPushButton::clicked, this, &TFEditSRemark::btnBrowseClick);
    connect(d->btnFile, &QPushButton::clicked, this, &TFEditSRemark::btnFileClick);
}

void TFEditSRemark::BB_appendClick()
{
    // After a save FHistoryId names the stored row. Without this reset the next save would write
    // over that row. FCustomId is left alone, so the new memo belongs to the same customer.
    FHistoryId = 0;
    d->DBE_recTime->setDate(qv::Clock::today());
    d->DBE_subject->clear();
    d->DBMemo1->clear();
    d->DBE_nextContent->clear();
}

bool TFEditSRemark::EditState(qint64 aCHistoryID)
{
    const std::optional<ContactRecord> r = openRow(aCHistoryID, u"无法读取备忘记事。"_s);
    // Leaves before a box is touched, so a failed read shows no half-filled memo.
    if (!r)
        return false;
    d->DBE_recTime->setDate(r->recTime);
    d->DBE_subject->setText(r->recSubject);
    d->DBMemo1->setPlainText(r->recContent);
    d->DBE_nextContent->setText(r->NextContent);
    return true;
}

void TFEditSRemark::BB_saveClick()
{
    // Runs before the dates are read, so a box that fails its check stops the save with nothing
    // written.
    if (!qv::ui::DateBox::checkAll(this))
        return;
    // Starting from the loaded record keeps the stored values of fields that have no box here. For
    // id 0, m_loaded may still hold an earlier memo and must not be used.
    ContactRecord r = FHistoryId != 0 ? m_loaded : ContactRecord{};
    r.CHistoryID = FHistoryId;
    r.CustomId = FCustomId;
    r.recTime = d->DBE_recTime->date();
    // A memo has nothing left to handle, so it is stored as done; a list that paints undone rows
    // red then shows it in the normal colour.
    r.isDone = true;
    r.recSubject = d->DBE_subject->text();
    r.recContent = d->DBMemo1->toPlainText();
    r.NextContent = d->DBE_nextContent->text();
    // The lambda takes r by reference, so what saveMemo changes in it is still there afterwards.
    // On failure FHistoryId and m_loaded keep their old values and the window stays open with the
    // typed text.
    if (!runWindowSave(this, m_db, u"无法保存备忘记事。"_s, [&] { saveMemo(m_db, r); }))
        return;
    // Taken from r and not from the value before the save, which was 0 for a new memo.
    FHistoryId = r.CHistoryID;
    m_loaded = r;
    FSaved = true;
}

void TFEditSRemark::btnBrowseClick()
{
    const qv::FileChoice c = qv::chooseFile(this, qv::FileQuestion::open(u"所有文件 (*.*)"_s, u"请选择文件"_s));
    // An empty path leaves the earlier one in the box.
    if (!c.path.isEmpty())
        d->DBE_nextContent->setText(c.path);
}

void TFEditSRemark::btnFileClick()
{
    // Reads the box and not the stored record, so a path just chosen can be tried before it is
    // saved. A refused path is logged without a message to the user.
    const QString path = d->DBE_nextContent->text();
    if (path.isEmpty())
        return;
    // only a plain local file opens: a program or script that the stored path names
    // (perhaps written by another machine into a shared database) never runs
    if (const auto url = qv::localFileLink(path))
        qv::openInBrowser(*url);
    else
        qCInfo(lcHistory) << "the attachment is not opened, it is no plain file:" << path;
}

void TFEditSRemark::bb_exitClick() { reject(); }
