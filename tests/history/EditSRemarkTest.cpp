// The memo editor driven offscreen: a memo saved twice, its attachment chosen and
// opened only when it is a plain local file, and closing without a question.
#include "Browser.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditSRemark.h"
#include "FileChooser.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives TFEditSRemark, the memo editor, for customer 7 on a fixture database. A memo is a row of
// S_CustomHistory with recNo 'remark', and its attachment is just a path kept in NextContent. The
// browser and the file chooser are replaced by functions: the first collects the URLs it is asked
// to open, the second answers with a prepared file. Nothing outside the test is started, and the
// tests can check what would have been opened as well as what was stored.
class EditSRemarkWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 6, 15), QTime(10, 0)));
        qv::db::run(dm->ADOConn(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName) values (7, 1, '王芳')"_s);
        qv::setBrowser([this](const QUrl& u) {
            opened << u;
            return true;
        });
    }
    void TearDown() override
    {
        delete w.data();
        // The browser function holds this and a test's chooser holds references to its locals, so
        // both are removed before the fixture goes.
        qv::setBrowser({});
        qv::setFileChooser({});
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QVariant one(const QString& sql) { return qv::db::scalar(dm->ADOConn(), sql); }
    void openNew()
    {
        w = new TFEditSRemark;
        w->setCustomId(7);
        w->BB_appendClick();
        w->show();
    }
    template <class T>
    T* c(const char* name) { return qvtest::child<T>(w, name); }
    // Creates a small file, with its directory if needed. Permissions are set explicitly after
    // writing, so the file is executable only when the caller asks for it through extra.
    QString makeFile(const QString& name, QFile::Permissions extra = {})
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | extra);
        return p;
    }

    QPointer<TFEditSRemark> w;
    QList<QUrl> opened;
};

TEST_F(EditSRemarkWindow, SavingTwiceUpdatesTheOneRow)
{
    openNew();
    EXPECT_EQ(c<qv::ui::DateBox>("DBE_recTime")->date(), QDate(2025, 6, 15));
    EXPECT_EQ(c<QLineEdit>("DBCB_customId")->text(), u"王芳"_s);
    c<QLineEdit>("DBE_subject")->setText(u"报价"_s);
    c<QPlainTextEdit>("DBMemo1")->setPlainText(u"第一版"_s);
    boxes->expect();
    c<QPushButton>("BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    c<QPlainTextEdit>("DBMemo1")->setPlainText(u"第二版"_s);
    boxes->expect();
    c<QPushButton>("BB_save")->click();
    // The window stays open after the first save and keeps to the row it made, so the second save
    // updates that row.
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 1);
    EXPECT_EQ(one(u"select recContent from S_CustomHistory"_s).toString(), u"第二版"_s);
    EXPECT_EQ(one(u"select recNo from S_CustomHistory"_s).toString(), u"remark"_s);
    // without an attachment the path is stored empty
    EXPECT_EQ(one(u"select NextContent from S_CustomHistory"_s).toString(), QString());
    // A memo has no reminder, so no event is written.
    EXPECT_EQ(one(u"select count(*) from Events"_s).toInt(), 0);
    c<QPushButton>("bb_exit")->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

TEST_F(EditSRemarkWindow, AFailedSaveSaysSoAndClosingAsksNothing)
{
    qv::db::run(dm->ADOConn(),
                u"create trigger refuse before insert on S_CustomHistory begin select raise(abort, 'full'); end"_s);
    openNew();
    c<QLineEdit>("DBE_subject")->setText(u"报价"_s);
    boxes->expect();
    c<QPushButton>("BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"无法保存备忘记事。\n\r\n\r保存出错。"_s});
    c<QPushButton>("bb_exit")->click();
    EXPECT_EQ(w->result(), QDialog::Rejected);
    // The one box is the failed save's message; closing with the typed subject still unsaved added
    // none.
    EXPECT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 0);
}

TEST_F(EditSRemarkWindow, TheAttachmentOpensOnlyWhenItIsAPlainFile)
{
    const QString text = makeFile(u"my docs/报价 单.txt"_s);
    // a.sh lacks the execute permission and tool has no file ending, so the two are refused on
    // different grounds: one by its name, the other by its permission.
    const QString script = makeFile(u"a.sh"_s);
    const QString program = makeFile(u"tool"_s, QFile::ExeOwner);
    struct Case {
        const char* what;
        QString path;
        bool opens;
    };
    const Case cases[] = {
        {"a text file whose path has blanks", text, true},
        {"a script", script, false},
        {"an executable", program, false},
        {"a missing path", path(u"gone.txt"_s), false},
        {"no path", QString(), false},
    };
    openNew();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Forget the URLs of the case before, or a refused path would seem to have been opened.
        opened.clear();
        c<QLineEdit>("DBE_nextContent")->setText(k.path);
        c<QPushButton>("btnFile")->click();
        // fromLocalFile encodes the blanks and the Chinese characters; a URL built from the raw
        // path would not compare equal.
        if (k.opens)
            EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(k.path)});
        else
            EXPECT_TRUE(opened.isEmpty());
        // the stored path is never changed
        EXPECT_EQ(c<QLineEdit>("DBE_nextContent")->text(), k.path);
    }
    // The three refused paths and the empty one raise no message either.
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(EditSRemarkWindow, BrowsingWritesTheChosenPath)
{
    const QString file = makeFile(u"合同.pdf"_s);
    qv::FileQuestion asked;
    // Stands in for the file dialog: it keeps the question for the checks below and answers with
    // the prepared file.
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        asked = q;
        return qv::FileChoice{file, q.filters};
    });
    openNew();
    c<QPushButton>("btnBrowse")->click();
    EXPECT_EQ(asked.caption, u"请选择文件"_s);
    // False means the dialog is for choosing a file to open, not a name to save under.
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(c<QLineEdit>("DBE_nextContent")->text(), file);
    qvtest::shot(w, "editsremark");
    boxes->expect();
    c<QPushButton>("BB_save")->click();
    // The path is stored exactly as the chooser gave it.
    EXPECT_EQ(one(u"select NextContent from S_CustomHistory"_s).toString(), file);
}

} // namespace
