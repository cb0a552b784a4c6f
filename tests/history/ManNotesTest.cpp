// The notebook driven offscreen: the folder tree by id (also with two folders of
// one name), the refusals of a new note, folder rename and delete, the search over
// every folder with its text taken literally, the editors and the export.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "FileChooser.h"
#include "IniFile.h"
#include "ManNotes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

// Runs `act` on the first modal dialog of class T once it is shown.
template <class T>
void whenShown(std::function<void(T*)> act)
{
    // The zero-delay timer cannot fire before an event loop runs, so this must be called ahead of
    // the click that opens the dialog. The dialog's own modal loop then runs the lambda while that
    // click is still waiting to return.
    QTimer::singleShot(0, [act] {
        // Qt lists hidden top-level widgets here too, so the visibility test keeps a dialog that
        // exists but is not shown from being taken.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                act(d);
                return;
            }
        // The failure is recorded but the test goes on, without `act` having run.
        ADD_FAILURE() << "no " << T::staticMetaObject.className() << " shown";
    });
}

// Fixture for the notebook window. Rows are written by plain SQL and the window is built later by
// open(), not in SetUp, so a test decides what the window finds when it first loads.
class Notebook : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A fixed day makes the date of a new note predictable; the test of a new note compares it
        // with 2025-06-15.
        qv::Clock::setFixed(QDateTime(QDate(2025, 6, 15), QTime(10, 0)));
    }
    void TearDown() override
    {
        // The window goes before the base class takes down what it set up. In a test that opened
        // none, the pointer is null and the delete does nothing.
        delete w.data();
        // The export test's chooser holds references to that test's local variables, so it must
        // not outlive the test.
        qv::setFileChooser({});
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    void run(const QString& sql, const QVariantList& p = {}) { qv::db::run(dm->ADOConn(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(dm->ADOConn(), sql, p); }
    void folder(int id, const QString& name)
    {
        run(u"insert into S_NotesType (NotesTypeId, NotesTypeName) values (?, ?)"_s, {id, name});
    }
    void note(int folderId, const QString& date, const QString& subject, const QString& text = {})
    {
        run(u"insert into S_NotesDes (NotesTypeId, NotesDate, NotesSubject, NotesDes) values (?, ?, ?, ?)"_s,
            {folderId, date, subject, text});
    }
    // The old pointer is overwritten without a delete, so a test that opens the window twice has
    // to delete the first one itself.
    void open()
    {
        w = new TFManNotes;
        w->show();
    }
    template <class T>
    T* c(const char* name) { return qvtest::child<T>(w, name); }
    QTreeWidget* tree() { return c<QTreeWidget>("TV_ClassLevel"); }
    // The folders hang below a single root item. It is fetched anew at every call, so no item
    // pointer is kept across a reload of the tree.
    QTreeWidgetItem* root() { return tree()->topLevelItem(0); }
    QStringList folderNames()
    {
        QStringList out;
        for (int i = 0; i < root()->childCount(); ++i)
            out << root()->child(i)->text(0);
        return out;
    }
    // `i` is the position below the root, not the folder id: selectChild(1) picks the second
    // folder, whose id is 2 in the tests that use it.
    void selectChild(int i) { tree()->setCurrentItem(root()->child(i)); }
    qv::grid::GridView* list() { return c<qv::grid::GridView>("DBGE_list_grid"); }
    // Reads the subjects in row order, so comparing this list checks the sorting as well as the
    // filter.
    QStringList subjects()
    {
        QStringList out;
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            out << list()->model()->value(r, u"NotesSubject"_s).toString();
        return out;
    }
    QString count() { return c<QLabel>("lblCount")->text(); }
    // Fires the action directly, with no context menu opened on the way.
    void trigger(const char* action) { qvtest::child<QAction>(w, action)->trigger(); }

    // Turns null by itself when the window is destroyed, which the deletes in TearDown and in the
    // reopening loop rely on.
    QPointer<TFManNotes> w;
};

TEST_F(Notebook, OpensOnTheRootWithEveryNoteNewestFirst)
{
    folder(1, u"客户"_s);
    folder(2, u"家事"_s);
    // The three notes go in out of date order (1 June, 10 June, 1 May), so the expected order 10
    // June, 1 June, 1 May cannot come from the order of insertion.
    note(1, u"2025-06-01 00:00:00"_s, u"拜访"_s);
    note(2, u"2025-06-10 00:00:00"_s, u"缴费"_s);
    note(1, u"2025-05-01 00:00:00"_s, u"报价"_s);
    open();
    EXPECT_EQ(w->windowTitle(), u"记事本"_s);
    EXPECT_EQ(root()->text(0), u"我的记事本"_s);
    EXPECT_EQ(tree()->currentItem(), root());
    EXPECT_EQ(folderNames(), (QStringList{u"客户"_s, u"家事"_s}));
    // With the root current, chosenFolder() is -1, which stands for no single folder; the list
    // then holds the notes of both.
    EXPECT_EQ(w->chosenFolder(), -1);
    EXPECT_EQ(subjects(), (QStringList{u"缴费"_s, u"拜访"_s, u"报价"_s}));
    EXPECT_EQ(count(), u"记录数：3"_s);
    EXPECT_FALSE(c<QCheckBox>("chkStart")->isChecked());
    EXPECT_FALSE(c<QCheckBox>("chkEnd")->isChecked());

    selectChild(0);
    EXPECT_EQ(w->chosenFolder(), 1);
    EXPECT_EQ(subjects(), (QStringList{u"拜访"_s, u"报价"_s}));
    EXPECT_EQ(count(), u"记录数：2"_s);
    qvtest::shot(w, "mannotes");
}

TEST_F(Notebook, ANewNoteNeedsAFolderChosen)
{
    struct Case {
        const char* what;
        bool folders;
        const char16_t* refusal;
    };
    // A freshly opened notebook has the root current, so the second case needs no selection: a
    // folder exists, but none is chosen.
    const Case cases[] = {
        {"no folders", false, u"请先建立记事文件夹！"},
        {"root selected", true, u"请选择记事文件夹！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Rows last from one round to the next, so the folder table is emptied before the case
        // sets its own state.
        run(u"delete from S_NotesType"_s);
        if (k.folders)
            folder(1, u"客户"_s);
        // Null in the first round; in the second it removes the window of the round before, which
        // was loaded with no folders.
        delete w.data();
        open();
        boxes->clear();
        boxes->expect();
        c<QPushButton>("BB_append")->click();
        EXPECT_EQ(boxes->texts(), QStringList{QString::fromUtf16(k.refusal)});
        EXPECT_EQ(boxes->calls().front().caption, u"提示"_s);
        EXPECT_EQ(one(u"select count(*) from S_NotesDes"_s).toInt(), 0);
    }
}

TEST_F(Notebook, ANewNoteGoesIntoTheChosenFolderAndShows)
{
    folder(1, u"客户"_s);
    folder(2, u"家事"_s);
    open();
    selectChild(1);
    // Queued before the append click below, which returns after the exit click has closed the
    // dialog.
    whenShown<TFEditNotesDes>([this](TFEditNotesDes* d) {
        EXPECT_EQ(d->windowTitle(), u"编辑记事内容"_s);
        qvtest::child<QLineEdit>(d, "DBE_NotesSubject")->setText(u"交电费"_s);
        qvtest::child<QPlainTextEdit>(d, "DBM_NotesDes")->setPlainText(u"月底前"_s);
        boxes->expect();
        qvtest::child<QPushButton>(d, "BB_Save")->click();
        qvtest::child<QPushButton>(d, "BB_exit")->click();
    });
    c<QPushButton>("BB_append")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(subjects(), QStringList{u"交电费"_s});
    EXPECT_EQ(one(u"select NotesTypeId from S_NotesDes"_s).toInt(), 2);
    // The clock stands at 10:00, yet the stored value ends in 00:00:00: a new note takes the day
    // and drops the time.
    EXPECT_EQ(one(u"select NotesDate from S_NotesDes"_s).toString(), u"2025-06-15 00:00:00"_s);
}

TEST_F(Notebook, OfTwoFoldersOfOneNameTheSelectedOneIsDeleted)
{
    folder(1, u"客户"_s);
    folder(2, u"客户"_s);
    // The one note belongs to folder 1. An empty list after selecting the second folder therefore
    // shows that the notes are picked by id and not by the shared name.
    note(1, u"2025-06-01 00:00:00"_s, u"拜访"_s);
    open();
    selectChild(1);
    EXPECT_EQ(w->chosenFolder(), 2);
    EXPECT_TRUE(subjects().isEmpty());
    // The answer is set before the trigger because the question is asked and answered inside that
    // call.
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    trigger("N_delType");
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除类别：客户　吗？"_s, u"删除完成。"_s}));
    // The joined ids come out as "1", which shows at once that folder 2 is gone and that its
    // namesake was left alone.
    EXPECT_EQ(one(u"select group_concat(NotesTypeId) from S_NotesType"_s).toString(), u"1"_s);
    EXPECT_EQ(one(u"select count(*) from S_NotesDes where NotesTypeId = 1"_s).toInt(), 1);
    EXPECT_EQ(folderNames(), QStringList{u"客户"_s});
    // The tree item carries its folder id under Qt::UserRole + 1; the text alone could not tell
    // the two folders apart.
    EXPECT_EQ(root()->child(0)->data(0, Qt::UserRole + 1).toInt(), 1);
}

TEST_F(Notebook, AFolderWithNotesIsKept)
{
    folder(1, u"客户"_s);
    note(1, u"2025-06-01 00:00:00"_s, u"拜访"_s);
    open();
    selectChild(0);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    trigger("N_delType");
    // The order matters: the question comes first, and the refusal over existing notes follows
    // after the yes.
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除类别：客户　吗？"_s, u"该文件夹下已经有内容，不能删除！"_s}));
    EXPECT_EQ(one(u"select count(*) from S_NotesType"_s).toInt(), 1);
    EXPECT_EQ(folderNames(), QStringList{u"客户"_s});

    // answered no: nothing is looked at
    boxes->clear();
    boxes->answer(qv::MbResult::No);
    trigger("N_delType");
    // One call is the question itself; a second would mean that the refusal was reached in spite
    // of the no.
    EXPECT_EQ(boxes->calls().size(), 1u);
}

TEST_F(Notebook, RenamingAFolderSelectsTheRootAndListsEveryNote)
{
    folder(1, u"客户"_s);
    folder(2, u"家事"_s);
    note(1, u"2025-06-01 00:00:00"_s, u"拜访"_s);
    note(2, u"2025-06-10 00:00:00"_s, u"缴费"_s);
    open();
    selectChild(1);
    EXPECT_EQ(subjects(), QStringList{u"缴费"_s});
    whenShown<TFEditNotesType>([this](TFEditNotesType* d) {
        // The dialog is already shown, so isVisible() being false means that the button itself is
        // hidden when an existing folder is edited.
        EXPECT_FALSE(qvtest::child<QPushButton>(d, "BB_append")->isVisible());
        auto* name = qvtest::child<QLineEdit>(d, "DBE_NotesTypeName");
        EXPECT_EQ(name->text(), u"家事"_s);
        name->setText(u"家庭"_s);
        boxes->expect();
        qvtest::child<QPushButton>(d, "BB_Save")->click();
        qvtest::child<QPushButton>(d, "BB_exit")->click();
    });
    trigger("N_editType");
    EXPECT_EQ(folderNames(), (QStringList{u"客户"_s, u"家庭"_s}));
    // Before the rename the list held just the note of folder 2. Afterwards the selection is back
    // on the root, so both notes must be listed.
    EXPECT_EQ(tree()->currentItem(), root());
    EXPECT_EQ(w->chosenFolder(), -1);
    EXPECT_EQ(subjects(), (QStringList{u"缴费"_s, u"拜访"_s}));
    EXPECT_EQ(one(u"select NotesTypeName from S_NotesType where NotesTypeId = 2"_s).toString(), u"家庭"_s);
}

TEST_F(Notebook, AddingAFolderShowsItInTheTree)
{
    open();
    whenShown<TFEditNotesType>([this](TFEditNotesType* d) {
        qvtest::child<QLineEdit>(d, "DBE_NotesTypeName")->setText(u"工作"_s);
        boxes->expect();
        qvtest::child<QPushButton>(d, "BB_Save")->click();
        qvtest::child<QPushButton>(d, "BB_exit")->click();
    });
    trigger("N_addType");
    EXPECT_EQ(folderNames(), QStringList{u"工作"_s});
    EXPECT_EQ(tree()->currentItem(), root());
}

TEST_F(Notebook, TheSearchTakesItsTextLiterallyOverEveryFolder)
{
    folder(1, u"客户"_s);
    folder(2, u"家事"_s);
    // Two notes contain "50%", one in its subject and one in its text. "500元" and "50x" are
    // decoys: they would match if the percent sign acted as a SQL wildcard.
    note(1, u"2025-06-01 00:00:00"_s, u"打折50%"_s);
    note(2, u"2025-06-02 00:00:00"_s, u"购物"_s, u"满减 50% 以上"_s);
    note(2, u"2025-06-03 00:00:00"_s, u"预算500元"_s);
    note(1, u"2025-06-04 00:00:00"_s, u"50x"_s);
    open();
    selectChild(0);
    // The blanks around the text have to be trimmed, since the subject "打折50%" has none beside it.
    // Folder 1 is selected, but the hit in folder 2 is expected too.
    c<QLineEdit>("edtText")->setText(u" 50% "_s);
    c<QPushButton>("BB_query")->click();
    EXPECT_EQ(subjects(), (QStringList{u"购物"_s, u"打折50%"_s}));
    EXPECT_EQ(count(), u"记录数：2"_s);

    // a text with a quote is a text like any other
    c<QLineEdit>("edtText")->setText(u"'x"_s);
    c<QPushButton>("BB_query")->click();
    // The quote must reach the database as data; pasted into the statement it would end the string
    // and bring an error instead of an empty list.
    EXPECT_TRUE(subjects().isEmpty());
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(Notebook, TheSearchDatesTakeWholeDays)
{
    struct Case {
        const char* what;
        std::optional<QDate> from, to;
        QStringList expected;
    };
    folder(1, u"客户"_s);
    // The times sit at the edges of the days. An upper limit of 2 June has to take 23:30 on that
    // day and leave out 00:00 on 3 June, so comparing with 2 June at midnight would not do.
    note(1, u"2025-06-01 08:00:00"_s, u"一日"_s);
    note(1, u"2025-06-02 23:30:00"_s, u"二日"_s);
    note(1, u"2025-06-03 00:00:00"_s, u"三日"_s);
    const Case cases[] = {
        {"from", QDate(2025, 6, 2), std::nullopt, {u"三日"_s, u"二日"_s}},
        {"to", std::nullopt, QDate(2025, 6, 2), {u"二日"_s, u"一日"_s}},
        {"one day", QDate(2025, 6, 2), QDate(2025, 6, 2), {u"二日"_s}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The query is built straight from the filter, with no window opened; a limit left as
        // nullopt does not restrict that side.
        NotesFilter f;
        f.search = true;
        f.from = k.from;
        f.to = k.to;
        const NotesQuery q = notesQuery(f);
        QStringList got;
        // The sort order is appended here, so the SQL from notesQuery() must end where an "order
        // by" can follow.
        QSqlQuery r = qv::db::run(dm->ADOConn(), q.sql + u" order by NotesDate desc"_s, q.params);
        while (r.next())
            got << r.value(u"NotesSubject"_s).toString();
        EXPECT_EQ(got, k.expected);
    }
}

TEST_F(Notebook, ANoteIsChangedAndDeletedFromTheList)
{
    folder(1, u"客户"_s);
    note(1, u"2025-06-01 00:00:00"_s, u"拜访"_s, u"下午"_s);
    note(1, u"2025-06-02 00:00:00"_s, u"报价"_s);
    open();
    // Newest first puts the note of 2 June in row 0, so row 1 is the note of 1 June that the
    // dialog is expected to load.
    list()->setCurrentRow(1);
    whenShown<TFEditNotesDes>([this](TFEditNotesDes* d) {
        EXPECT_FALSE(qvtest::child<QPushButton>(d, "BB_append")->isVisible());
        EXPECT_EQ(qvtest::child<QPlainTextEdit>(d, "DBM_NotesDes")->toPlainText(), u"下午"_s);
        qvtest::child<QLineEdit>(d, "DBE_NotesSubject")->setText(u"回访"_s);
        boxes->expect();
        qvtest::child<QPushButton>(d, "BB_Save")->click();
        qvtest::child<QPushButton>(d, "BB_exit")->click();
    });
    c<QPushButton>("BB_edit")->click();
    EXPECT_EQ(subjects(), (QStringList{u"报价"_s, u"回访"_s}));
    // The edited note keeps the current row after the reload. The delete below depends on this, as
    // it acts on the selected record.
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(one(u"select count(*) from S_NotesDes"_s).toInt(), 2);

    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    c<QPushButton>("BB_delete")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要删除所选记录吗？"_s});
    EXPECT_EQ(subjects(), QStringList{u"报价"_s});
    EXPECT_EQ(count(), u"记录数：1"_s);
}

TEST_F(Notebook, TheNoteFontIsReadAndKeptInItsIniFile)
{
    {
        // The block destroys this dialog before the next one is made. It pins down the starting
        // size, 12, in both the combo box and the text font.
        TFEditNotesDes d;
        EXPECT_EQ(qvtest::child<QComboBox>(&d, "cmbFontSize")->currentText(), u"12"_s);
        EXPECT_EQ(qvtest::child<QPlainTextEdit>(&d, "DBM_NotesDes")->font().pointSize(), 12);
    }
    // If the exit click destroys the dialog, the QPointer turns null and the later delete does
    // nothing; otherwise that delete frees it.
    QPointer<TFEditNotesDes> d = new TFEditNotesDes;
    d->show();
    auto* size = qvtest::child<QComboBox>(d, "cmbFontSize");
    size->setEditText(u"abc"_s); // no number: the text box keeps its size
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(d, "DBM_NotesDes")->font().pointSize(), 12);
    size->setEditText(u"18"_s);
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(d, "DBM_NotesDes")->font().pointSize(), 18);
    qvtest::child<QPushButton>(d, "BB_exit")->click();
    delete d.data();
    // Read after the dialog is gone, so the file holds whatever was kept on closing; the new
    // dialog below then has to start from the same 18.
    const qv::IniFile ini(path(u"NotesLog.ini"_s));
    EXPECT_EQ(ini.readString(u"Default"_s, u"FontSize"_s), u"18"_s);
    EXPECT_FALSE(ini.readString(u"Default"_s, u"FontName"_s).isEmpty());
    TFEditNotesDes again;
    EXPECT_EQ(qvtest::child<QComboBox>(&again, "cmbFontSize")->currentText(), u"18"_s);
}

TEST_F(Notebook, ExportReportsWhatTheExportDid)
{
    folder(1, u"客户"_s);
    note(1, u"2025-06-01 00:00:00"_s, u"拜访"_s, u"下午"_s);
    open();
    QString filter;
    // `filter` is captured by reference, so assigning it before the second export changes the
    // chooser's answer without setting a new one.
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        EXPECT_TRUE(q.save);
        EXPECT_EQ(q.caption, u"导出文件"_s);
        return qv::FileChoice{path(u"记事"_s), filter};
    });
    // no extension: the chosen filter's
    filter = u"文本文件(*.txt)"_s;
    boxes->expect();
    c<QPushButton>("BB_export")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"导出完成"_s});
    QFile txt(path(u"记事.txt"_s));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray bytes = txt.readAll();
    QStringEncoder gb("GB18030");
    const QByteArray gbWord = gb(u"拜访"_s);
    // Either encoding of the exported text is accepted, UTF-8 or GB18030.
    EXPECT_TRUE(bytes.contains(u"拜访"_s.toUtf8()) || bytes.contains(gbWord));

    // a failed export over something of that name is no success
    ASSERT_TRUE(QDir().mkpath(path(u"记事.xls"_s)));
    // With this filter the path becomes 记事.xls, where a directory now stands. It cannot be opened
    // as a file, so the export has to fail.
    filter = u"Excel文件(*.xls)"_s;
    boxes->clear();
    boxes->expectAny();
    c<QPushButton>("BB_export")->click();
    ASSERT_EQ(boxes->texts().size(), 1);
    // Only the start is compared, because the text after it is not fixed by this test.
    EXPECT_TRUE(boxes->texts().front().startsWith(u"导出失败。"_s));
}

} // namespace

// A note and a folder saved elsewhere (here by the rules, as another window or
// counter saves them) show in the open notebook once the event loop turns; the
// folder and the note the user was on stay current.
TEST_F(Notebook, FollowsSavesMadeElsewhereKeepingTheCurrentNote)
{
    folder(1, u"客户"_s);
    folder(2, u"家事"_s);
    note(1, u"2025-06-01 00:00:00"_s, u"拜访"_s);
    note(1, u"2025-05-01 00:00:00"_s, u"报价"_s);
    open();
    selectChild(0);
    // Row 1 is the note of 1 May. The note added below is dated 14 June and goes on top, so the
    // current row has to move from 1 to 2 to stay on the same note.
    list()->setCurrentRow(1);
    ASSERT_EQ(list()->model()->value(list()->currentRow(), u"NotesSubject"_s).toString(), u"报价"_s);

    Note added;
    added.NotesTypeId = 1;
    added.NotesDate = QDateTime(QDate(2025, 6, 14), QTime(0, 0));
    added.NotesSubject = u"回访"_s;
    saveNote(dm->ADOConn(), added, std::nullopt);
    NotesFolder renamed{2, u"家务"_s};
    // The third argument is the name the folder had before; the id in `renamed` says which folder
    // is meant.
    saveFolder(dm->ADOConn(), renamed, u"家事"_s);
    QCoreApplication::processEvents();

    EXPECT_EQ(folderNames(), (QStringList{u"客户"_s, u"家务"_s}));
    EXPECT_EQ(w->chosenFolder(), 1);
    EXPECT_EQ(subjects(), (QStringList{u"回访"_s, u"拜访"_s, u"报价"_s}));
    EXPECT_EQ(count(), u"记录数：3"_s);
    EXPECT_EQ(list()->model()->value(list()->currentRow(), u"NotesSubject"_s).toString(), u"报价"_s);

    // the shown folder deleted elsewhere: the notebook falls back to every note
    run(u"delete from S_NotesDes where NotesTypeId = 1"_s);
    // The notes were removed first, as a folder that still has notes is kept. All of them were in
    // folder 1, hence the count of 0 after the fallback.
    ASSERT_EQ(deleteFolder(dm->ADOConn(), 1), FolderDelete::Deleted);
    QCoreApplication::processEvents();
    EXPECT_EQ(folderNames(), (QStringList{u"家务"_s}));
    EXPECT_EQ(w->chosenFolder(), -1);
    EXPECT_EQ(count(), u"记录数：0"_s);
}
