// The pick-list editor on its list files, and the progress box of long jobs.
#include "CodePage.h"
#include "HowSendList.h"
#include "ListFile.h"
#include "ShowProgress.h"
#include "TestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

namespace {

TEST(PickListLines, SplitsAsTheEditorShowsThem)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {QString(), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\n\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\n\n"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\n"), {QString()}},
        {QStringLiteral("a\r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::picklist::linesOf(c.text), c.lines) << c.text.toStdString();
}

TEST(PickListLines, TextOfGivesTheLinesBack)
{
    const std::vector<QStringList> cases = {
        {},
        {QString()},
        {QStringLiteral("x"), QString()},
        {QStringLiteral("x"), QString(), QString()},
        {QString(), QStringLiteral("x")},
        {QStringLiteral("a"), QString(), QStringLiteral("b")},
    };
    for (const auto& lines : cases)
        EXPECT_EQ(qv::picklist::linesOf(qv::picklist::textOf(lines)), lines) << lines.join(u'|').toStdString();
}

class PickList : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        dlg = new TFHowSendList(&owner);
        QObject::connect(dlg, &QDialog::finished, dlg, [this](int r) { result = r; });
    }
    void TearDown() override
    {
        delete dlg.data();
        ProgramFolderTest::TearDown();
    }
    QByteArray bytes(const QString& name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    void type(const QString& text)
    {
        qvtest::child<QPlainTextEdit>(dlg, "Memo1")->selectAll();
        qvtest::child<QPlainTextEdit>(dlg, "Memo1")->insertPlainText(text);
    }

    QWidget owner;
    QPointer<TFHowSendList> dlg;
    int result = -1;
};

TEST_F(PickList, MissingFileStartsEmptyAndTheFirstSaveCreatesIt)
{
    boxes->expectAny(); // the cases check the boxes they raise
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("维护列表"));
    dlg->setFileName(path(QStringLiteral("customPart.ini")));
    dlg->show();
    EXPECT_TRUE(qvtest::child<QPlainTextEdit>(dlg, "Memo1")->toPlainText().isEmpty());
    EXPECT_FALSE(dlg->isChanged());
    type(QStringLiteral("销售部\n\n技术部"));
    if (qEnvironmentVariableIsSet("QUORVIA_SHOTS_DIR"))
        dlg->grab().save(qEnvironmentVariable("QUORVIA_SHOTS_DIR") + QStringLiteral("/picklist.png"));
    qvtest::child<QPushButton>(dlg, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("保存完成！")});
    EXPECT_EQ(boxes->calls()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Information);
    // system code page, CR LF, empty lines kept, no byte-order mark
    EXPECT_EQ(bytes(QStringLiteral("customPart.ini")), qv::toCodePage(QStringLiteral("销售部\r\n\r\n技术部\r\n")));
    EXPECT_FALSE(dlg->isChanged());
    qvtest::child<QPushButton>(dlg, "bb_exit")->click();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dlg.isNull()); // lives on with its owner
}

TEST_F(PickList, LoadsAnExistingFile)
{
    writeFile(QStringLiteral("HisSubject.ini"), qv::toCodePage(QStringLiteral("回访\r\n\r\n报价\r\n")));
    dlg->setFileName(path(QStringLiteral("HisSubject.ini")));
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(dlg, "Memo1")->toPlainText(), QStringLiteral("回访\n\n报价"));
    EXPECT_FALSE(dlg->isChanged());
}

TEST_F(PickList, FileKeepsItsEmptyLinesThroughLoadAndSave)
{
    boxes->expectAny(); // the cases check the boxes they raise
    const std::vector<QByteArray> files = {
        "x\r\n\r\n",
        "\r\n",
        "\r\n\r\nx\r\n",
        "a\r\n\r\nb\r\n\r\n\r\n",
        "x\r\n",
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.toStdString());
        writeFile(QStringLiteral("HisNext.ini"), file);
        boxes->clear();
        dlg->setFileName(path(QStringLiteral("HisNext.ini")));
        // an edit undone: the text is as loaded, yet counts as changed
        qvtest::child<QPlainTextEdit>(dlg, "Memo1")->moveCursor(QTextCursor::Start);
        qvtest::child<QPlainTextEdit>(dlg, "Memo1")->insertPlainText(QStringLiteral("y"));
        qvtest::child<QPlainTextEdit>(dlg, "Memo1")->textCursor().deletePreviousChar();
        qvtest::child<QPushButton>(dlg, "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("保存完成！")});
        EXPECT_EQ(bytes(QStringLiteral("HisNext.ini")), file);
    }
}

TEST_F(PickList, NothingChanged)
{
    boxes->expectAny(); // the cases check the boxes they raise
    writeFile(QStringLiteral("salePay.ini"), qv::toCodePage(QStringLiteral("现金\r\n")));
    dlg->setFileName(path(QStringLiteral("salePay.ini")));
    dlg->show();
    qvtest::child<QPushButton>(dlg, "BB_save")->click();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, QStringLiteral("没有改动"));
    EXPECT_EQ(boxes->calls()[0].caption, qv::applicationTitle());
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::None);
    QTest::keyClick(dlg.data(), Qt::Key_Escape);
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(PickList, ItemLength)
{
    boxes->expectAny(); // the cases check the boxes they raise
    const QString twenty(20, QChar(0x4E00));
    const QString astral = QString::fromUcs4(U"\U00020000"); // two UTF-16 code units
    struct Case {
        const char* name;
        QStringList lines;
        int tooLong; // -1: saves
    };
    const std::vector<Case> cases = {
        {"20 characters", {QStringLiteral("a"), twenty}, -1},
        {"21 characters", {QStringLiteral("a"), twenty + QLatin1Char('x'), QString(30, QLatin1Char('y'))}, 1},
        {"first long line wins", {QString(21, QLatin1Char('p')), QString(22, QLatin1Char('q'))}, 0},
        {"10 characters beyond the BMP", {astral.repeated(10)}, -1},
        {"11 characters beyond the BMP", {astral.repeated(11)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path(QStringLiteral("TradeType.ini")));
        boxes->clear();
        dlg->setFileName(path(QStringLiteral("TradeType.ini")));
        type(c.lines.join(QLatin1Char('\n')));
        qvtest::child<QPushButton>(dlg, "BB_save")->click();
        ASSERT_EQ(boxes->calls().size(), 1u);
        if (c.tooLong < 0) {
            EXPECT_EQ(boxes->calls()[0].text, QStringLiteral("保存完成！"));
            EXPECT_EQ(qv::loadListFile(path(QStringLiteral("TradeType.ini"))), c.lines);
        } else {
            EXPECT_EQ(boxes->calls()[0].text, c.lines[c.tooLong] + QStringLiteral("超过了20个字符，请检查。"));
            EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::None);
            EXPECT_EQ(bytes(QStringLiteral("TradeType.ini")), QByteArray("<absent>")); // nothing written
            EXPECT_TRUE(dlg->isChanged());
        }
    }
}

TEST_F(PickList, FileThatCannotBeWritten)
{
    boxes->expectAny(); // the cases check the boxes they raise
    dlg->setFileName(path(QStringLiteral("no-such-folder/GoodsUnit.ini")));
    dlg->show();
    type(QStringLiteral("个"));
    qvtest::child<QPushButton>(dlg, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("无法保存数据。\n\r\n\r保存出错。")});
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
    EXPECT_TRUE(dlg->isChanged());
    dlg->close(); // the close box
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(PickList, OpenerReloadsItsComboKeepingItsText)
{
    boxes->expectAny(); // the cases check the boxes they raise
    writeFile(QStringLiteral("saleSend.ini"), qv::toCodePage(QStringLiteral("快递\r\n")));
    QComboBox combo;
    combo.setEditable(true);
    combo.addItem(QStringLiteral("快递"));
    combo.setEditText(QStringLiteral("自提（客户）"));

    struct Case {
        const char* name;
        int saves;
        bool reloaded;
    };
    for (const Case& c : {Case{"closed without saving", 0, false}, Case{"saved twice", 2, true}}) {
        SCOPED_TRACE(c.name);
        QString caption;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TFHowSendList*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            caption = d->windowTitle();
            for (int i = 0; i < c.saves; ++i) {
                qvtest::child<QPlainTextEdit>(d, "Memo1")->appendPlainText(QStringLiteral("物流%1").arg(i));
                qvtest::child<QPushButton>(d, "BB_save")->click();
            }
            qvtest::child<QPushButton>(d, "bb_exit")->click();
        });
        EXPECT_EQ(TFHowSendList::editList(&owner, QStringLiteral("saleSend.ini"), QStringLiteral("编辑送货方式"), &combo),
                  c.reloaded);
        EXPECT_EQ(caption, QStringLiteral("编辑送货方式"));
        EXPECT_EQ(combo.count(), c.reloaded ? 3 : 1);
        EXPECT_EQ(combo.currentText(), QStringLiteral("自提（客户）"));
    }
    EXPECT_EQ(combo.itemText(2), QStringLiteral("物流1"));
}

TEST(ShowProgress, CannotBeClosedAndCancelOnlyRaisesAFlag)
{
    auto* box = new TfrmShowProgress;
    EXPECT_STREQ(box->metaObject()->className(), "TfrmShowProgress");
    EXPECT_EQ(qvtest::child<QLabel>(box, "STtitle")->text(), QStringLiteral("正在检查短消息，请稍候..."));
    EXPECT_TRUE(qvtest::child<QLabel>(box, "STprompt")->text().isEmpty());
    EXPECT_EQ(qvtest::child<QPushButton>(box, "Bcancel")->text(), QStringLiteral("取消"));
    EXPECT_FALSE(qvtest::child<QPushButton>(box, "Bcancel")->isEnabled());
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(box->cursor().shape(), Qt::WaitCursor);

    box->setProgressRange(0, 10);
    box->show();
    // Cancel is inert until the job enables it
    QTest::keyClick(box, Qt::Key_Escape);
    qvtest::child<QPushButton>(box, "Bcancel")->click();
    EXPECT_FALSE(box->getIsCancel());
    EXPECT_FALSE(box->close());
    EXPECT_TRUE(box->isVisible());

    EXPECT_FALSE(box->stepTo(3));
    box->setPrompt(QStringLiteral("3/10"));
    if (qEnvironmentVariableIsSet("QUORVIA_SHOTS_DIR"))
        box->grab().save(qEnvironmentVariable("QUORVIA_SHOTS_DIR") + QStringLiteral("/progress.png"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("3/10"));
    EXPECT_EQ(qvtest::child<QProgressBar>(box, "PB_status")->value(), 3);
    box->stepIt();
    EXPECT_EQ(qvtest::child<QProgressBar>(box, "PB_status")->value(), 4);

    // enabled: a click pressed while the job processes events is seen at its next step
    box->setCancelEnabled(true);
    QTimer::singleShot(0, qvtest::child<QPushButton>(box, "Bcancel"), &QPushButton::click);
    EXPECT_TRUE(box->stepTo(5));
    EXPECT_TRUE(box->isVisible()); // the job decides when to stop
    EXPECT_TRUE(box->getIsCancel());
    box->stepTo(6);
    EXPECT_TRUE(box->getIsCancel()); // never cleared

    box->hide();
    delete box;
}

TEST(ShowProgress, EscPressesAnEnabledCancel)
{
    TfrmShowProgress box;
    QSignalSpy pressed(&box, &TfrmShowProgress::cancelPressed);
    box.setCancelEnabled(true);
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.getIsCancel());
    EXPECT_EQ(pressed.count(), 1); // the job that waits on the signal hears it too
    EXPECT_TRUE(box.isVisible());
}

} // namespace
