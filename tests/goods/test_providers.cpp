// Providers: the list's filter, deleting with the bills check, the editor's saves,
// the quick picker, the list in both of its modes, and the import of a sheet with
// its checks, its error file and its all-or-nothing write.
#include "DatabaseTest.h"
#include "Db.h"
#include "EditProvider.h"
#include "FileChooser.h"
#include "GoodsOpeners.h"
#include "GridKit.h"
#include "ImportProvider.h"
#include "ManProvider.h"
#include "Openings.h"
#include "ProviderRules.h"
#include "QuickSBuyer.h"
#include "Browser.h"
#include "CodePage.h"
#include "WindowKit.h"
#include "ZipParts.h"
#include "WindowOpeners.h"
#include "AppPaths.h"
#include "BigSheets.h"
#include "SheetProgress.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextCursor>
#include <QDir>
#include <QTimer>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fixture shared by the tests here, including the parameterised import cases. It replaces the
// program's hook for opening files with a recorder, so nothing is launched and a test can compare
// `opened` with the paths it expects. `boxes`, `dm` and `path()` come from DatabaseTest, so its
// SetUp has to run first and its TearDown last.
class ProviderTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Returning true tells the caller that the file was opened. ExportWithNoProgramToOpenIt
        // installs a hook that returns false and gets a message box instead.
        qv::setBrowser([this](const QUrl& u) {
            opened.append(u.toLocalFile());
            return true;
        });
    }
    void TearDown() override
    {
        // Both hooks live outside the fixture while the lambdas capture `this` or a test's locals.
        // They are emptied here so that no later test calls into a fixture that is gone.
        qv::setBrowser({});
        qv::setFileChooser({});
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    qint64 addProvider(const QString& no, const QString& name, const QString& tel = {})
    {
        // The id is read after the save, which writes the new row's key back into `p`. Tests use
        // it as GProviderID for bills, for opening the editor and for locating rows.
        qv::goods::Provider p;
        p.values = {{u"GProviderNo"_s, no}, {u"GProviderName"_s, name}, {u"GTel"_s, tel}};
        qv::goods::saveProvider(db(), p);
        return p.id;
    }
    void addBill(qint64 provider, const QString& no)
    {
        // A bill's number and its provider are all the delete check needs to refuse that provider.
        qv::db::run(db(), u"insert into S_BuyMaster (BuyNo, GProviderID) values (?, ?)"_s, {no, provider});
    }
    int count(const QString& sql) const { return qv::db::scalar(db(), sql).toInt(); }
    QStringList opened;
};

// ---- the list's filter ----

TEST_F(ProviderTest, PhoneAloneGivesTheOneConditionIntroducedByWhere)
{
    // The typed text is trimmed, its % and _ are escaped with a backslash, and the result is
    // wrapped in wildcards: "  138%_ " becomes %138\%\_%. It is bound twice because the one phone
    // field searches both GMobileNo and GTel, yet it counts as one condition.
    const auto q = qv::goods::providerListQuery({.phone = u"  138%_ "_s});
    EXPECT_EQ(q.conditions, 1);
    EXPECT_EQ(q.sql, u"select * from S_GoodsProvider where ( (GMobileNo like ? escape '\\') or (GTel like ? escape '\\') )"_s);
    EXPECT_EQ(q.params, (QVariantList{u"%138\\%\\_%"_s, u"%138\\%\\_%"_s}));
    // Without the escaping the pattern would be %138%_%, which also matches 1389 (138, then
    // nothing, then one character), and the count below would be 2.
    addProvider(u"1"_s, u"甲"_s, u"138%_9"_s);
    addProvider(u"2"_s, u"乙"_s, u"1389"_s);
    QSqlQuery r = qv::db::run(db(), q.sql, q.params);
    int n = 0;
    while (r.next())
        ++n;
    EXPECT_EQ(n, 1); // the typed % and _ are no wildcards
    // Two filled fields are joined by "and" after a single "where", and single-column conditions
    // take no brackets. An empty filter must leave out "where" altogether, or the statement would
    // not parse.
    const auto all = qv::goods::providerListQuery({.name = u"华"_s, .remark = u"x"_s});
    EXPECT_EQ(all.sql, u"select * from S_GoodsProvider where GProviderName like ? escape '\\' and GRemark like ? escape '\\'"_s);
    EXPECT_EQ(qv::goods::providerListQuery({}).sql, u"select * from S_GoodsProvider"_s);
}

// ---- delete ----

TEST_F(ProviderTest, DeletingThreeWithOneRefused)
{
    const qint64 a = addProvider(u"1"_s, u"甲"_s), b = addProvider(u"2"_s, u"乙"_s), c = addProvider(u"3"_s, u"丙"_s);
    // Only 乙 gets a bill, so the refusal falls in the middle of the selection and shows whether
    // the loop carries on to 丙.
    addBill(b, u"R1"_s);
    qv::ui::Modal<TFManProvider> w(nullptr);
    auto* grid = qvtest::child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    grid->selectAllRows();
    // The Yes is for the confirming question. The two boxes expected after it are the refusal for
    // 乙 and the closing total.
    boxes->answer(qv::MbResult::Yes);
    boxes->expect(2);
    qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
    // A refused provider is reported and skipped without undoing or stopping the others: three
    // rows selected, one refused, two deleted.
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除所选记录吗？"_s, u"该供应商:乙已经有供货记录，不能删除！"_s,
                                           u"共删除2条记录。"_s}));
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->value(0, u"GProviderID"_s).toLongLong(), b);
    // The list reports that data changed because two rows went. Merely opening and closing the
    // editor from the list must leave this false, as ListHandsAProviderBackOnlyAsThePicker checks.
    EXPECT_TRUE(w->changed());
    Q_UNUSED(a);
    Q_UNUSED(c);
}

// ---- the editor ----

TEST_F(ProviderTest, EditorSavesANewProviderOnceAndThenChangesThatRow)
{
    qv::ui::Modal<TFEditProvider> e(nullptr);
    // Puts the editor into its new-record state. The first save inserts a row and the editor has
    // to remember its key, since the second save must update that row: the count stays 1 and the
    // longer name replaces the first.
    e->BB_addClick();
    auto* name = qvtest::child<QLineEdit>(e.get(), "DBE_GProviderName");
    name->setText(u"华为技术"_s);
    // the memo takes no more than its 16000 characters from a paste
    auto* memo = qvtest::child<QPlainTextEdit>(e.get(), "DBM_GRemark");
    // Five characters over the limit, so the paste has to be cut rather than refused. It is sent
    // as Ctrl+V to the memo itself, because the limit applies to user input and text set by code
    // could bypass it.
    QGuiApplication::clipboard()->setText(QString(16005, u'x'));
    memo->setFocus();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(memo, &paste);
    EXPECT_EQ(memo->toPlainText().size(), 16000);
    boxes->expect(2);
    qvtest::child<QPushButton>(e.get(), "BB_save")->click();
    name->setText(u"华为技术有限公司"_s);
    qvtest::child<QPushButton>(e.get(), "BB_save")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"保存完成！"_s, u"保存完成！"_s}));
    EXPECT_EQ(count(u"select count(*) from S_GoodsProvider"_s), 1);
    EXPECT_EQ(qv::db::scalar(db(), u"select GProviderName from S_GoodsProvider"_s).toString(), u"华为技术有限公司"_s);
    // SQLite's length() counts characters for text, not bytes, so the stored value can be compared
    // directly with the memo's limit.
    EXPECT_EQ(qv::db::scalar(db(), u"select length(GRemark) from S_GoodsProvider"_s).toInt(), 16000);
    // a saved provider's supply list can be opened
    EXPECT_TRUE(qvtest::child<QPushButton>(e.get(), "BB_buyList")->isEnabled());
}

// A memo another program stored longer than the editor takes is shown whole, and a save
// of another change keeps it whole; the user only shortens it.
TEST_F(ProviderTest, AMemoStoredLongerIsShownAndKeptWhole)
{
    const qint64 id = addProvider(u"1"_s, u"甲"_s);
    // Written by SQL, past the editor's limit: 16100 characters is 100 more than the memo accepts
    // from the user.
    qv::db::run(db(), u"update S_GoodsProvider set GRemark = ? where GProviderID = ?"_s, {QString(16100, u'记'), id});
    qv::ui::Modal<TFEditProvider> e(nullptr);
    ASSERT_TRUE(e->EditState(QString::number(id)));
    auto* memo = qvtest::child<QPlainTextEdit>(e.get(), "DBM_GRemark");
    EXPECT_EQ(memo->toPlainText().size(), 16100);
    // Changes a different field, so the save has something to write while the memo is untouched.
    // If loading or saving cut the memo to 16000, the length check below would show it.
    qvtest::child<QLineEdit>(e.get(), "DBE_GTel")->setText(u"010-1"_s);
    boxes->expect();
    qvtest::child<QPushButton>(e.get(), "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(qv::db::scalar(db(), u"select length(GRemark) from S_GoodsProvider"_s).toInt(), 16100);
    EXPECT_EQ(qv::db::scalar(db(), u"select GTel from S_GoodsProvider"_s).toString(), u"010-1"_s);
    // typing into the full memo adds nothing
    memo->moveCursor(QTextCursor::End);
    // The cursor stands at the end, so an accepted x would make the text 16101 characters long.
    QTest::keyClicks(memo, u"x"_s);
    EXPECT_EQ(memo->toPlainText().size(), 16100);
}

TEST_F(ProviderTest, EditorSaveFailureKeepsTheInput)
{
    const qint64 id = addProvider(u"1"_s, u"甲"_s);
    qv::ui::Modal<TFEditProvider> e(nullptr);
    ASSERT_TRUE(e->EditState(QString::number(id)));
    // isHidden() tells whether the button was hidden explicitly, so it works although the dialog
    // was never shown. isVisible() would be false here for every button.
    EXPECT_TRUE(qvtest::child<QPushButton>(e.get(), "BB_add")->isHidden());
    // The trigger makes SQLite abort any update of the table while reads still work, so only the
    // save can fail.
    qv::db::run(db(), u"create trigger refuse before update on S_GoodsProvider begin select raise(abort, 'no'); end"_s);
    qvtest::child<QLineEdit>(e.get(), "DBE_GTel")->setText(u"010-1"_s);
    boxes->expect();
    qvtest::child<QPushButton>(e.get(), "BB_save")->click();
    // The box carries only its fixed text, not the trigger's message. The import's error box, by
    // contrast, must include the database's own words.
    EXPECT_EQ(boxes->texts(), QStringList{u"无法保存供应商信息。\n\r\n\r保存出错。"_s});
    EXPECT_EQ(qvtest::child<QLineEdit>(e.get(), "DBE_GTel")->text(), u"010-1"_s);
}

// ---- the quick picker ----

TEST_F(ProviderTest, QuickPickerFindsInitialsAndNumbers)
{
    addProvider(u"ab-01"_s, u"深圳华为技术"_s);
    addProvider(u"X2"_s, u"中兴通讯"_s);
    // The search text is prepared on loading: `py` holds the pinyin initials of the name (深圳华为技术
    // gives SZHWJS), and the number is put in upper case (ab-01 gives AB-01), so typed case does
    // not matter.
    const auto all = qv::goods::loadQuickProviders(db());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].py, u"SZHWJS"_s);
    EXPECT_EQ(all[0].no, u"AB-01"_s);
    TFQuickSBuyer q;
    EXPECT_EQ(q.shownCount(), 2);
    auto* box = qvtest::child<QLineEdit>(&q, "edtPY");
    // The match may start anywhere: HW lies in the middle of SZHWJS, while 中兴通讯 (ZXTX) does not
    // contain it.
    QTest::keyClicks(box, u"hw"_s);
    EXPECT_EQ(q.shownCount(), 1);
    // Filtering also moves the selection to a row that is still shown, so the id is available
    // without a click.
    EXPECT_EQ(q.GetSelectID(), int(all[0].id));
    EXPECT_EQ(qvtest::child<QLabel>(&q, "lblCount")->text(), u"记录数：1"_s);
    // The same box searches the number too, and again inside it: b-0 is found in AB-01.
    box->setText(u"b-0"_s);
    EXPECT_EQ(q.GetSelectID(), int(all[0].id));
    box->setText(u"QQ"_s);
    EXPECT_EQ(q.shownCount(), 0);
    // With no row left the result is -1. Callers must check for it before using the value as a
    // provider id.
    EXPECT_EQ(q.GetSelectID(), -1);
}

// ---- the list's modes ----

TEST_F(ProviderTest, ListHandsAProviderBackOnlyAsThePicker)
{
    addProvider(u"1"_s, u"甲"_s);
    const qint64 b = addProvider(u"2"_s, u"乙"_s);
    {
        QWidget owner;
        // The parent owns this dialog and deletes it at the end of the block, so there is no
        // delete here.
        auto* w = new TFManProvider(&owner);
        w->setPicker(true);
        EXPECT_TRUE(w->isPicker());
        auto* grid = qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid");
        // The id is passed as text. 乙 is the second row, hence index 1.
        w->MyLocateRec(QString::number(b));
        EXPECT_EQ(grid->currentRow(), 1);
        // The signal is emitted directly in place of a mouse double click. In picker mode it
        // stores the row's provider and accepts the dialog.
        emit grid->rowDoubleClicked(1);
        EXPECT_EQ(w->pickedProvider(), b);
        EXPECT_EQ(w->result(), QDialog::Accepted);
    }
    // from the main window: a double click opens the editor, nothing is handed back
    QWidget main;
    auto* w = new TFManProvider(&main);
    EXPECT_FALSE(w->isPicker());
    QString editorShowed;
    // The editor opens modally, so the emit below does not return until it closes. The timer keeps
    // firing inside the editor's event loop, reads the name and closes it; without it the test
    // would hang. If no editor opens, `editorShowed` stays empty and the comparison fails.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&editorShowed, &poll] {
        QWidget* t = QApplication::activeModalWidget();
        if (t && t->inherits("TFEditProvider")) {
            editorShowed = qvtest::child<QLineEdit>(t, "DBE_GProviderName")->text();
            poll.stop();
            t->close();
        }
    });
    poll.start();
    emit qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid")->rowDoubleClicked(0);
    EXPECT_EQ(editorShowed, u"甲"_s);
    EXPECT_FALSE(w->changed());
    // Deleting the child first also removes it from `main`, so it is not deleted a second time
    // when `main` goes out of scope.
    delete w;
}

TEST_F(ProviderTest, TheListShowsANewProviderOnceItsEditorCloses)
{
    addProvider(u"1"_s, u"甲"_s);
    qv::ui::Modal<TFManProvider> w(nullptr);
    auto* grid = qvtest::child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    // 新增, a name, 保存, 关闭
    bool driven = false;
    QTimer poll;
    poll.setInterval(5);
    // Drives the modal editor from inside its own event loop, because the click on BB_add returns
    // only after the editor has closed. Until the editor is the active modal window, each tick
    // simply returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* t = QApplication::activeModalWidget();
        if (!t || !t->inherits("TFEditProvider"))
            return;
        // Stopped before anything is clicked, so a nested event loop started by the save cannot
        // enter this handler again.
        poll.stop();
        qvtest::child<QLineEdit>(t, "DBE_GProviderNo")->setText(u"2"_s);
        qvtest::child<QLineEdit>(t, "DBE_GProviderName")->setText(u"新供应商"_s);
        boxes->expect();
        qvtest::child<QPushButton>(t, "BB_save")->click();
        qvtest::child<QPushButton>(t, "BB_close")->click();
        driven = true;
    });
    poll.start();
    qvtest::child<QPushButton>(w.get(), "BB_add")->click();
    // Tells an editor that never appeared apart from a list that failed to refresh.
    ASSERT_TRUE(driven);
    QApplication::processEvents();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // The names are collected first because the new provider's position in the list is not part of
    // the check.
    QStringList names;
    for (int r = 0; r < 2; ++r)
        names << grid->model()->value(r, u"GProviderName"_s).toString();
    EXPECT_TRUE(names.contains(u"新供应商"_s));
}

TEST_F(ProviderTest, TheQuickPickerFollowsSavedProviders)
{
    addProvider(u"1"_s, u"甲"_s);
    qv::ui::Modal<TFQuickSBuyer> q(nullptr);
    auto* count = qvtest::child<QLabel>(q.get(), "lblCount");
    EXPECT_EQ(count->text(), u"记录数：1"_s);
    // The picker is already open and nothing is called on it. The save alone must bring its count
    // from 1 to 2 once pending events have run.
    addProvider(u"2"_s, u"乙"_s);
    QApplication::processEvents();
    EXPECT_EQ(count->text(), u"记录数：2"_s);
}

// ---- the import ----

void writeXlsx(const QString& path, const QList<QStringList>& rows)
{
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper,
    // not the test that called it.
    ASSERT_TRUE(qvtest::writeSimpleXlsx(path, rows));
}

// One workbook and all that loading and importing it should leave behind. The first entry of
// `rows` is the title row, so the data begins at sheet row 2.
struct ImportCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QList<QStringList> rows;
    QStringList boxes;            // every box of loading and importing, in order
    int stored = 0;               // providers stored
    QString errorInfo;            // expected text of ErrorInfo.txt (empty: none)
    // Listed in the order of the system's own columns, not the sheet's: a sheet titled 手机号码, 联系人,
    // 供应商名称 is expected back as 供应商名称, 联系人, 手机号码.
    QStringList mapped{};         // EXCELTITLE of the mapping rows that matched
};

class ProviderImport : public ProviderTest, public ::testing::WithParamInterface<ImportCase> {};

// Only the fixed start of the message. The test appends the path of ErrorInfo.txt, which depends
// on the folder of the running test.
const QString kErrorBox = u"EXCEL数据有错误！请检查。"_s;

TEST_P(ProviderImport, EdgeCases)
{
    const ImportCase& c = GetParam();
    // the workbook in a folder of its own: the list of faulty rows goes beside it
    QDir().mkpath(path(u"books"_s));
    const QString book = path(u"books/p.xlsx"_s);
    writeXlsx(book, c.rows);
    // The number of boxes differs from case to case, so any are let through here and the whole
    // sequence is compared afterwards.
    boxes->expectAny();
    qv::ui::Modal<TFImportProvider> d(nullptr);
    // Takes the place of the file dialog. `book` is captured by value because the hook stays
    // installed until TearDown, after this function's locals are gone.
    qv::setFileChooser([book](QWidget*, const qv::FileQuestion&) { return qv::FileChoice{book, {}}; });
    qvtest::child<QPushButton>(d.get(), "BB_open")->click();
    QStringList mapped;
    for (const auto& m : d->mapping())
        if (!m.excelTitle.isEmpty())
            mapped.append(m.excelTitle);
    EXPECT_EQ(mapped, c.mapped);
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    const QString info = path(u"books/ErrorInfo.txt"_s);
    // the error box names the list beside the workbook
    QStringList expected = c.boxes;
    for (QString& box : expected)
        if (box == kErrorBox)
            box += u"\r\n\r\n错误信息保存在："_s + QDir::toNativeSeparators(info);
    EXPECT_EQ(boxes->texts(), expected);
    EXPECT_EQ(count(u"select count(*) from S_GoodsProvider"_s), c.stored);
    // The list of faults belongs beside the workbook, so none may turn up in the program's folder.
    EXPECT_FALSE(QFile::exists(QDir(qv::programFolder()).filePath(u"ErrorInfo.txt"_s)));
    if (c.errorInfo.isEmpty()) {
        EXPECT_FALSE(QFile::exists(info));
    } else {
        QFile f(info);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is opened without text mode, so its \r\n line ends survive, and its bytes are
        // decoded from the code page before the comparison.
        EXPECT_EQ(qv::fromCodePage(f.readAll()), c.errorInfo);
        // The list repeats data from the workbook, so neither the group nor other users may read
        // it.
        EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        EXPECT_EQ(opened, QStringList{info});
    }
}

const QString kAsk = u"确实要将Excel文件中的数据导入到系统中吗？"_s;

// In nameTooLongInRow5 the titles are row 1, 甲 row 2, 乙 row 3 and the blank line row 4, so the
// 201-character name is reported as row 5: blank rows count towards the number. Nothing is stored,
// although 甲 and 乙 are valid. In emptyRowsDropped a row with only spaces under the name and text
// under an unmapped title counts as empty, so 3 records give 2 imported and 1 removed. In
// emptyTitleInColumn3 columns are counted from 1, and one blank title stops the whole load.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderImport,
    ::testing::Values(
        ImportCase{"threeTitlesAnyOrder",
                   {{u"手机号码"_s, u"联系人"_s, u"供应商名称"_s}, {u"139"_s, u"张三"_s, u"华为"_s}, {u"138"_s, u"李四"_s, u"中兴"_s}},
                   {kAsk, u"Excel文件共有记录2条。\r\n\r\n导入的有效记录2条。"_s},
                   2, {}, {u"供应商名称"_s, u"联系人"_s, u"手机号码"_s}},
        ImportCase{"columnNameInAnyCase",
                   {{u"gprovidername"_s, u"其它"_s}, {u"华为"_s, u"x"_s}},
                   {kAsk, u"Excel文件共有记录1条。\r\n\r\n导入的有效记录1条。"_s},
                   1, {}, {u"GPROVIDERNAME"_s}},
        ImportCase{"nameTooLongInRow5",
                   {{u"供应商名称"_s, u"联系人"_s}, {u"甲"_s, {}}, {u"乙"_s, {}}, {{}, {}}, {QString(201, u'长'), u"王"_s}},
                   {kAsk, kErrorBox},
                   0, u"第5行：\r\n供应商名称超过长度："_s + QString(201, u'长') + u"\r\n\r\n"_s, {u"供应商名称"_s, u"联系人"_s}},
        ImportCase{"emptyRowsDropped",
                   {{u"供应商名称"_s, u"其它"_s}, {u"华为"_s, {}}, {u"  "_s, u"只有其它"_s}, {u"中兴"_s, {}}},
                   {kAsk, u"Excel文件共有记录3条。\r\n\r\n导入的有效记录2条。\r\n\r\n删除的空记录1条。"_s},
                   2, {}, {u"供应商名称"_s}},
        ImportCase{"emptyTitleInColumn3",
                   {{u"供应商名称"_s, u"联系人"_s, {}, u"传真"_s}, {u"华为"_s, u"x"_s, u"y"_s, u"z"_s}},
                   {u"存在空标题：3 \r\n请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"_s, u"该Excel文件没有数据。"_s},
                   0, {}, {}},
        ImportCase{"noKnownTitle",
                   {{u"名字"_s}, {u"华为"_s}},
                   {u"Excel文件没有标题或者标题与上图右侧的系统标题不一致。"_s},
                   0, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// A big workbook of providers: "取消" pressed while the table is built after the read
// loads nothing and "开始导入" finds no file loaded; left alone, the same file loads whole.
TEST_F(ProviderTest, ACancelWhileABigWorkbooksTableIsBuiltLoadsNothing)
{
    ASSERT_TRUE(qvtest::writeExportedSheet(path(u"big.xls"_s), 30000, 5));
    qv::ui::Modal<TFImportProvider> d(nullptr);
    d->show();
    qvtest::openAndCancelTheRead(d.get(), [&] { d->openWorkbook(path(u"big.xls"_s)); },
                                 qv::sheet::ReadProgressBox::kReadPart);
    // A cancel is the user's own choice, so it ends silently; any box that did appear is printed
    // with the failure.
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    EXPECT_EQ(d->table().rowCount(), 0);
    EXPECT_EQ(count(u"select count(*) from S_GoodsProvider"_s), 0);
    // Uses the same dialog again, so the cancelled load must not leave behind a state that blocks
    // or shortens the next one.
    d->openWorkbook(path(u"big.xls"_s));
    EXPECT_EQ(d->table().rowCount(), 30000);
}

TEST_F(ProviderTest, AFailedImportWritesNoProviderAndKeepsTheDialogOpen)
{
    writeXlsx(path(u"p.xlsx"_s), {{u"供应商名称"_s}, {u"甲"_s}, {u"乙"_s}, {u"丙"_s}});
    // Only the third row is refused, after 甲 and 乙 have been inserted. SQLite's abort undoes just
    // the failing statement, so the count of 0 below holds only if the whole import runs in one
    // transaction that is rolled back.
    qv::db::run(db(), u"create trigger refuse before insert on S_GoodsProvider when new.GProviderName = '丙' "
                      u"begin select raise(abort, 'refused'); end"_s);
    qv::ui::Modal<TFImportProvider> d(nullptr);
    d->openWorkbook(path(u"p.xlsx"_s));
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    ASSERT_EQ(boxes->texts().size(), 2);
    // The box begins with the fixed text and goes on to the database's message, here the trigger's
    // word "refused".
    EXPECT_TRUE(boxes->texts().at(1).startsWith(u"保存出错！\r\n"_s));
    EXPECT_TRUE(boxes->texts().at(1).contains(u"refused"_s));
    EXPECT_EQ(count(u"select count(*) from S_GoodsProvider"_s), 0);
    EXPECT_TRUE(d);
    // 0 is QDialog::Rejected, also the value before any result is set: the failed import must not
    // accept the dialog.
    EXPECT_EQ(d->result(), 0);
}

TEST_F(ProviderTest, AnExportedListImportsBack)
{
    addProvider(u"P1"_s, u"华为"_s, u"0755-1"_s);
    // The comma and space must stay inside one cell; if the sheet were split at commas, the name
    // would not come back whole.
    addProvider(u"P2"_s, u"中兴, 通讯"_s);
    qv::ui::Modal<TFManProvider> w(nullptr);
    // The chosen name has no extension, and the export must add .xls itself, as the opened path
    // shows.
    qv::setFileChooser([this](QWidget*, const qv::FileQuestion&) { return qv::FileChoice{path(u"list"_s), {}}; });
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_export")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"导出完成"_s});
    EXPECT_EQ(opened, QStringList{path(u"list.xls"_s)});
    boxes->clear();

    // With the table emptied, the providers found at the end can only have come from the sheet.
    qv::db::run(db(), u"delete from S_GoodsProvider"_s);
    qv::ui::Modal<TFImportProvider> d(nullptr);
    d->openWorkbook(path(u"list.xls"_s));
    int matched = 0;
    for (const auto& m : d->mapping())
        matched += m.excelTitle.isEmpty() ? 0 : 1;
    // The exported headings have to match the import's titles for 18 columns. Renaming a heading
    // on one side only breaks this round trip.
    EXPECT_EQ(matched, 18);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    EXPECT_EQ(count(u"select count(*) from S_GoodsProvider where GProviderNo = 'P2' and GProviderName = '中兴, 通讯'"_s), 1);
    EXPECT_EQ(count(u"select count(*) from S_GoodsProvider where GTel = '0755-1'"_s), 1);
}

TEST_F(ProviderTest, ExportWithNoProgramToOpenIt)
{
    // Replaces the recorder from SetUp. When the hook reports failure, the message about Excel
    // appears instead of 导出完成.
    qv::setBrowser([](const QUrl&) { return false; });
    qv::ui::Modal<TFManProvider> w(nullptr);
    qv::setFileChooser([this](QWidget*, const qv::FileQuestion&) { return qv::FileChoice{path(u"x.xls"_s), {}}; });
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_export")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"Excel可能没有安装。"_s});
}

TEST_F(ProviderTest, OpenersAreRegistered)
{
    // Openers are looked up by the type of request, so each request type needs its registration
    // before a window can be asked for through it.
    qv::goods::registerGoodsOpeners();
    EXPECT_TRUE(qv::hasOpener<qv::OpenProviderList>());
    EXPECT_TRUE(qv::hasOpener<qv::OpenQuickProviderPicker>());
}

// Pictures of the four windows for the eye (saved only with $QUORVIA_SHOT_DIR).
TEST_F(ProviderTest, Pictures)
{
    for (int i = 1; i <= 6; ++i)
        addProvider(u"GY%1"_s.arg(i, 3, 10, QChar(u'0')), u"深圳华为技术有限公司第%1分部"_s.arg(i), u"0755-2878%1"_s.arg(i));
    {
        qv::ui::Modal<TFManProvider> w(nullptr);
        w->show();
        qvtest::shot(w.get(), "provider_list");
    }
    {
        // The six providers saved above guarantee that front() has an element to return.
        const qint64 id = qv::goods::loadQuickProviders(db()).front().id;
        qv::ui::Modal<TFEditProvider> e(nullptr);
        e->EditState(QString::number(id));
        e->show();
        qvtest::shot(e.get(), "provider_editor_basic");
        qvtest::child<QTabWidget>(e.get(), "PC_provider")->setCurrentIndex(1);
        qvtest::shot(e.get(), "provider_editor_remark");
    }
    {
        TFQuickSBuyer q;
        q.show();
        // All six names begin with 深圳, so SZ keeps every row in the picture.
        QTest::keyClicks(qvtest::child<QLineEdit>(&q, "edtPY"), u"SZ"_s);
        qvtest::shot(&q, "provider_quick_picker");
    }
    writeXlsx(path(u"p.xlsx"_s), {{u"供应商名称"_s, u"联系人"_s, u"手机号码"_s, u"备注"_s},
                                  {u"华为"_s, u"张三"_s, u"13800138000"_s, u"老客户"_s},
                                  {u"中兴"_s, u"李四"_s, u"13900139000"_s, {}}});
    qv::ui::Modal<TFImportProvider> d(nullptr);
    // The workbook is only loaded, not imported, so the picture shows the dialog with its rows and
    // matched titles.
    d->openWorkbook(path(u"p.xlsx"_s));
    d->show();
    qvtest::shot(d.get(), "provider_import");
}

} // namespace
