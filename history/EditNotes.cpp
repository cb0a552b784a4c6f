// The notebook's two editors: a note (TFEditNotesDes) and a folder (TFEditNotesType).
#include "ManNotes.h"

#include "BoxColumns.h"
#include "AppPaths.h"
#include "CustomerRowEditor.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

// The constructor loads the font from this path and reject() writes it back, so both have to use
// the same one.
QString notesFontIni() { return qv::programFolder() + u"NotesLog.ini"_s; }

// The buttons are children of parent and reach the caller through the three references. The
// returned layout has no parent yet; the caller hands it over by adding it to the dialog's main
// layout.
QHBoxLayout* editorButtons(QWidget* parent, QPushButton*& append, QPushButton*& save, QPushButton*& exit)
{
    append = qv::ui::make<QPushButton>(parent, "BB_append", u"新增(&A)"_s);
    save = qv::ui::make<QPushButton>(parent, "BB_Save", u"保存(&S)"_s);
    exit = qv::ui::make<QPushButton>(parent, "BB_exit", u"关闭(&X)"_s);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    for (QPushButton* b : {append, save, exit}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line
        // edit would then click one of them.
        b->setAutoDefault(false);
        h->addWidget(b);
    }
    return h;
}

} // namespace

// ------------------------------------------------------------ TFEditNotesDes

struct TFEditNotesDes::Controls {
    // Plain pointers to widgets that the dialog owns as their Qt parent; destroying this struct
    // deletes no widget.
    qv::ui::DateBox* DBDE_NotesDate = nullptr;
    QLineEdit* DBE_NotesSubject = nullptr;
    QFontComboBox* cxFNCB = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QPlainTextEdit* DBM_NotesDes = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_exit = nullptr;
};

TFEditNotesDes::TFEditNotesDes(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FEditNotesDes"_s);
    setWindowTitle(u"编辑记事"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_db = qv::programDb();
    resize(640, 480);
    auto* grid = new QGridLayout;
    d->DBDE_NotesDate = qv::ui::makeDateBox(this, "DBDE_NotesDate", u"记事日期"_s);
    d->DBE_NotesSubject = qv::ui::make<QLineEdit>(this, "DBE_NotesSubject");
    d->cxFNCB = qv::ui::make<QFontComboBox>(this, "cxFNCB");
    d->cmbFontSize = qv::ui::make<QComboBox>(this, "cmbFontSize");
    d->cmbFontSize->setEditable(true);
    d->cmbFontSize->addItems({u"8"_s, u"10"_s, u"12"_s, u"14"_s, u"18"_s, u"24"_s, u"36"_s});
    d->DBM_NotesDes = qv::ui::make<qv::ui::TextBox>(this, "DBM_NotesDes");
    grid->addWidget(qv::ui::make<QLabel>(this, "lblDate", u"记事日期"_s), 0, 0);
    grid->addWidget(d->DBDE_NotesDate, 0, 1);
    grid->addWidget(qv::ui::make<QLabel>(this, "lblFont", u"字体"_s), 0, 2);
    grid->addWidget(d->cxFNCB, 0, 3);
    grid->addWidget(d->cmbFontSize, 0, 4);
    grid->addWidget(qv::ui::make<QLabel>(this, "lblSubject", u"摘要描述"_s), 1, 0);
    grid->addWidget(d->DBE_NotesSubject, 1, 1, 1, 4);
    grid->addWidget(qv::ui::make<QLabel>(this, "lblDes", u"记事内容"_s), 2, 0, Qt::AlignTop);
    grid->addWidget(d->DBM_NotesDes, 2, 1, 1, 4);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    qv::ui::bindColumn(d->DBE_NotesSubject, u"S_NotesDes"_s, u"NotesSubject"_s, u"摘要描述"_s);
    qv::ui::bindColumn(d->DBM_NotesDes, u"S_NotesDes"_s, u"NotesDes"_s, u"记事内容"_s);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid, 1);
    v->addLayout(editorButtons(this, d->BB_append, d->BB_Save, d->BB_exit));

    // the font as last chosen, without counting as a change
    const NotesFont f = loadNotesFont(notesFontIni());
    d->cxFNCB->setCurrentFont(QFont(f.name));
    d->cmbFontSize->setEditText(f.size);
    // The boxes are not connected yet, so filling them has not reached the text box; these two
    // calls carry the font over. Connecting first would run fontEdited() as well.
    applyFontName();
    applyFontSize();
    connect(d->cxFNCB, &QFontComboBox::currentFontChanged, this, [this] {
        applyFontName();
        fontEdited();
    });
    // Fires for typed text as well as for picks: typing 14 into an emptied box applies 1 first and
    // then 14.
    connect(d->cmbFontSize, &QComboBox::currentTextChanged, this, [this] {
        applyFontSize();
        fontEdited();
    });
    connect(d->BB_append, &QPushButton::clicked, this, &TFEditNotesDes::BB_appendClick);
    connect(d->BB_Save, &QPushButton::clicked, this, &TFEditNotesDes::BB_SaveClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &TFEditNotesDes::BB_exitClick);
}

// Defined here because unique_ptr needs the complete Controls type to delete it.
TFEditNotesDes::~TFEditNotesDes() = default;

// Starts from the text box's present font and swaps the family, so the size set by applyFontSize()
// survives.
void TFEditNotesDes::applyFontName()
{
    QFont font = d->DBM_NotesDes->font();
    font.setFamily(d->cxFNCB->currentFont().family());
    d->DBM_NotesDes->setFont(font);
}

// Text that is not a whole number above zero, such as an empty box, "0" or "10.5", leaves the size
// as it was. The box is editable, so half-typed input like this is normal.
void TFEditNotesDes::applyFontSize()
{
    bool ok = false;
    const int size = d->cmbFontSize->currentText().trimmed().toInt(&ok);
    if (!ok || size <= 0)
        return;
    QFont font = d->DBM_NotesDes->font();
    font.setPointSize(size);
    d->DBM_NotesDes->setFont(font);
}

// A change counts once the window is on screen; reject() writes the ini file if the flag is set.
void TFEditNotesDes::fontEdited()
{
    if (isVisible())
        FFontChanged = true;
}

// Id 0 with an empty m_loaded is what the next save passes on for a new note. FTypeId stays, so
// the note goes into the same folder, and FSaved stays, so an earlier save still makes the dialog
// end as Accepted.
void TFEditNotesDes::BB_appendClick()
{
    FNoteId = 0;
    m_loaded.reset();
    d->DBDE_NotesDate->setDate(qv::Clock::today());
    d->DBE_NotesSubject->clear();
    d->DBM_NotesDes->clear();
}

// False has two causes: a read error, which is reported here, and an id without a note, which gets
// no message. Either way the ids, m_loaded and the controls are still as before.
bool TFEditNotesDes::EditState(qint64 notesDesId)
{
    std::optional<Note> n;
    try {
        n = loadNote(m_db, notesDesId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取记事。"_s, e);
        return false;
    }
    if (!n)
        return false;
    FNoteId = n->NotesDesId;
    FTypeId = n->NotesTypeId;
    // Kept as read, because BB_SaveClick() hands it to saveNote() beside the edited values.
    m_loaded = n;
    d->DBDE_NotesDate->setDateTime(n->NotesDate);
    d->DBE_NotesSubject->setText(n->NotesSubject);
    d->DBM_NotesDes->setPlainText(n->NotesDes);
    d->BB_append->setVisible(false);
    return true;
}

// A refused date or a failed save returns early with FNoteId, m_loaded and FSaved untouched, so
// the user can correct the input and click again. The window stays open after a successful save
// too.
void TFEditNotesDes::BB_SaveClick()
{
    if (!qv::ui::DateBox::checkAll(this))
        return;
    Note n;
    n.NotesDesId = FNoteId;
    n.NotesTypeId = FTypeId;
    n.NotesDate = d->DBDE_NotesDate->dateTime();
    n.NotesSubject = d->DBE_NotesSubject->text();
    n.NotesDes = d->DBM_NotesDes->toPlainText();
    if (!runWindowSave(this, m_db, u"无法保存。"_s, [&] { saveNote(m_db, n, m_loaded); }))
        return;
    // The id is read back from n and n becomes the loaded state, so the next click starts from
    // what was just saved, not from the state at opening.
    FNoteId = n.NotesDesId;
    m_loaded = n;
    FSaved = true;
}

void TFEditNotesDes::BB_exitClick() { reject(); }

// Esc and the window's close button end here as well as BB_exit. The result depends on FSaved
// alone, not on the way the window was closed.
void TFEditNotesDes::reject()
{
    if (FFontChanged) {
        const NotesFont f{d->cxFNCB->currentFont().family(), d->cmbFontSize->currentText()};
        // A font that can't be written is logged and does not hold up closing.
        if (!saveNotesFont(notesFontIni(), f))
            qCWarning(lcHistory) << "the note font could not be written to" << notesFontIni();
        FFontChanged = false;
    }
    QDialog::done(FSaved ? QDialog::Accepted : QDialog::Rejected);
}

void TFEditNotesDes::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored; clearing the flag then would lose a font choice already made.
    if (!e->spontaneous())
        FFontChanged = false;
}

// ----------------------------------------------------------- TFEditNotesType

struct TFEditNotesType::Controls {
    QLineEdit* DBE_NotesTypeName = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_exit = nullptr;
};

TFEditNotesType::TFEditNotesType(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FEditNotesType"_s);
    setWindowTitle(u"编辑记事本文件夹"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_db = qv::programDb();
    d->DBE_NotesTypeName = qv::ui::make<QLineEdit>(this, "DBE_NotesTypeName");
    auto* row = new QHBoxLayout;
    row->addWidget(qv::ui::make<QLabel>(this, "lblName", u"文件夹名称"_s));
    row->addWidget(d->DBE_NotesTypeName, 1);
    qv::ui::bindColumn(d->DBE_NotesTypeName, u"S_NotesType"_s, u"NotesTypeName"_s, u"文件夹名称"_s);
    auto* v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addLayout(editorButtons(this, d->BB_append, d->BB_Save, d->BB_exit));
    resize(360, 110);
    connect(d->BB_append, &QPushButton::clicked, this, &TFEditNotesType::BB_appendClick);
    connect(d->BB_Save, &QPushButton::clicked, this, &TFEditNotesType::BB_SaveClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &TFEditNotesType::BB_exitClick);
}

TFEditNotesType::~TFEditNotesType() = default;

void TFEditNotesType::BB_appendClick()
{
    FTypeId = 0;
    d->DBE_NotesTypeName->clear();
}

// Returns false after a reported read error, and also, without a message, when no folder has that
// id; the window is unchanged in both cases.
bool TFEditNotesType::EditState(int notesTypeId)
{
    std::optional<NotesFolder> f;
    try {
        f = loadFolder(m_db, notesTypeId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取记事本文件夹。"_s, e);
        return false;
    }
    if (!f)
        return false;
    FTypeId = f->NotesTypeId;
    m_loadedName = f->NotesTypeName;
    d->DBE_NotesTypeName->setText(f->NotesTypeName);
    d->BB_append->setVisible(false);
    return true;
}

void TFEditNotesType::BB_SaveClick()
{
    NotesFolder f{FTypeId, d->DBE_NotesTypeName->text()};
    if (!runWindowSave(this, m_db, u"无法保存。"_s, [&] { saveFolder(m_db, f, m_loadedName); }))
        return;
    // Taken over after a successful save, so that a second click works with the id and name now
    // stored.
    FTypeId = f.NotesTypeId;
    m_loadedName = f.NotesTypeName;
    FSaved = true;
}

void TFEditNotesType::BB_exitClick() { reject(); }

// Accepted tells the opener that at least one save succeeded while the window was open, even if
// the name was edited again afterwards.
void TFEditNotesType::reject() { QDialog::done(FSaved ? QDialog::Accepted : QDialog::Rejected); }

void TFEditNotesType::keyPressEvent(QKeyEvent* e)
{
    // Enter moves on to the next control
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // QLineEdit passes Return on unhandled, so it arrives here. Leaving without the base call
        // keeps QDialog from looking for a default button to click; other keys, Esc among them,
        // still go to QDialog.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}
