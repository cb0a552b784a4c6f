// The text boxes of the windows that save typed text, in every folder: a box takes no
// more from the user than the column it is saved to holds (a paste or an input method's
// commit of more is cut to it, control characters left out), and the save stores what
// the box holds. A save's refusal of a text too long for its column names the box by
// the caption the window shows.
#include "AppendSimpleUser.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditSRemark.h"
#include "EditSmsLib.h"
#include "GridKit.h"
#include "ManIncomeList.h"
#include "SearchTel.h"
#include "TextBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Brings the text into the box as the user does: by the paste key, or as an input
// method commits it, over the whole of what the box holds.
void offer(QWidget* box, const QString& text, bool paste)
{
    box->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->selectAll();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
        memo->selectAll();
    if (paste) {
        QGuiApplication::clipboard()->setText(text);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(box, &key);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
    }
}

QString shown(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
        return memo->toPlainText();
    return {};
}

class BoxColumns : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        run(u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户')"_s);
        run(u"insert into S_CustomInfo (CustomId, nodeId, CustomName) values (7, 2, '王芳')"_s);
    }
    void TearDown() override
    {
        delete window.data();
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void defaultDirectory() { writeFile(u"nodeid.ini"_s, "2"); }
    void click(const char* button) const { child<QPushButton>(button)->click(); }
    void run(const QString& sql) { qv::db::run(db(), sql); }
    QVariant one(const QString& sql) { return qv::db::scalar(db(), sql); }
    template <class T>
    T* child(const char* name) const
    {
        return qvtest::child<T>(window, name);
    }

    QPointer<QWidget> window;
};

// One window of each folder that saves typed text: how it is opened for a new row, the
// box, the column's length, how the user saves, and what the row then stores.
struct Row {
    const char* what;
    std::function<QWidget*(BoxColumns&)> open;
    const char* box;
    int limit;
    std::function<void(BoxColumns&)> save;
    const char* stored;
};

TEST_F(BoxColumns, EveryWindowsBoxTakesNoMoreThanItsColumnAndTheSaveStoresIt)
{
    const Row rows[] = {
        {"customers: 录入新客户, 单位地址",
         [](BoxColumns& t) -> QWidget* {
             t.defaultDirectory();
             auto* w = new TFAppendSimpleUser;
             w->AppendUser();
             qvtest::child<QLineEdit>(w, "DBE_name")->setText(u"李雷"_s);
             return w;
         },
         "DBE_address", 250, [](BoxColumns& t) { t.click("BB_save"); },
         "select CompanyAddress from S_CustomInfo where CustomName = '李雷'"},
        {"history: 备忘记事, 摘要",
         [](BoxColumns&) -> QWidget* {
             auto* w = new TFEditSRemark;
             w->setCustomId(7);
             w->BB_appendClick();
             return w;
         },
         "DBE_subject", 255, [](BoxColumns& t) { t.click("BB_save"); },
         "select recSubject from S_CustomHistory where recNo = 'remark'"},
        {"devicelink: 编辑短信库, 短信内容",
         [](BoxColumns& t) -> QWidget* {
             t.run(u"insert into S_SmsClass (ClassId, ClassName) values (3, '问候')"_s);
             auto* w = new TFEditSmsLib;
             w->setTypeid(3);
             w->BB_addClick();
             return w;
         },
         "DBM_content", 255, [](BoxColumns& t) { t.click("BB_save"); }, "select SmsContent from S_Sms"},
        {"finance: 其它收入登记, 备注",
         [](BoxColumns&) -> QWidget* {
             auto* w = new TFEditIncomeList;
             w->BB_addClick();
             qvtest::child<QLineEdit>(w, "DBE_IncomeName")->setText(u"押金退回"_s);
             qvtest::child<QLineEdit>(w, "DBE_IncomeMoney")->setText(u"8"_s);
             return w;
         },
         "DBM_IncomeListMemo", 255, [](BoxColumns& t) { t.click("BB_save"); },
         "select IncomeListMemo from S_IncomeList"},
        {"telephony: 修改通话摘要",
         [](BoxColumns& t) -> QWidget* {
             t.run(u"insert into s_telRecord (customId, userDefField1, userDefField2, UserDefField10, RecordTime) "
                   u"values (7, '13800000001', '手机来电', '2026-03-04 08:00:00', '00:01:00')"_s);
             auto* w = new TFSearchTel;
             qvtest::child<QPushButton>(w, "BB_query")->click();
             qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->setCurrentRow(0);
             return w;
         },
         nullptr, 255,
         [](BoxColumns& t) {
             // the summary's input box: the text offered there, then 确定
             QTimer::singleShot(0, [] {
                 auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                 ASSERT_TRUE(d) << "no input box is up";
                 auto* line = d->findChild<QLineEdit*>();
                 ASSERT_TRUE(line);
                 offer(line, u"摘\u0000要"_s + QString(255, u'长'), true);
                 EXPECT_EQ(line->text(), u"摘要"_s + QString(253, u'长'));
                 QTest::keyClicks(line, u"xy"_s);
                 EXPECT_EQ(line->text(), u"摘要"_s + QString(253, u'长'));
                 d->accept();
             });
             t.child<QAction>("N_summary")->trigger();
         },
         "select userDefField6 from s_telRecord"},
    };
    for (const bool paste : {true, false})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (paste ? " pasted" : " typed"));
            run(u"delete from S_CustomInfo where CustomId <> 7"_s);
            run(u"delete from S_CustomHistory"_s);
            run(u"delete from S_Sms"_s);
            run(u"delete from S_SmsClass"_s);
            run(u"delete from S_IncomeList"_s);
            run(u"delete from s_telRecord"_s);
            window = r.open(*this);
            ASSERT_TRUE(window);
            window->show();
            // a NUL and a bell in the text, and more than the column holds
            const QString held = u"NUL"_s + QString(r.limit - 3, u'长');
            if (r.box) {
                QWidget* box = child<QWidget>(r.box);
                ASSERT_TRUE(box);
                offer(box, u"N\u0000U\u0007L"_s + QString(r.limit, u'长'), paste);
                EXPECT_EQ(shown(box), held);
                // the full box takes no more keys
                QTest::keyClicks(box, u"xy"_s);
                EXPECT_EQ(shown(box), held);
            }
            boxes->clear();
            boxes->expectAny();
            r.save(*this);
            boxes->expectAny(false);
            for (const auto& c : boxes->calls())
                EXPECT_FALSE(c.text.contains(u"太长"_s)) << c.text.toStdString();
            EXPECT_EQ(one(QString::fromUtf8(r.stored)).toString(), r.box ? held : u"摘要"_s + QString(253, u'长'));
            delete window.data();
        }
}

// A text the program itself puts in a box is not cut; a save then refuses it, naming the
// box as the window shows it, and writes nothing.
TEST_F(BoxColumns, ARefusalOfTheNewCustomerNamesTheBoxAsShown)
{
    writeFile(u"nodeid.ini"_s, "2");
    auto* w = new TFAppendSimpleUser;
    window = w;
    w->AppendUser();
    w->show();
    child<QLineEdit>("DBE_name")->setText(u"李雷"_s);
    child<QLineEdit>("DBE_address")->setText(QString(251, u'址'));
    EXPECT_EQ(child<QLineEdit>("DBE_address")->text().size(), 251);
    boxes->expect();
    child<QPushButton>("BB_save")->click();
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts()[0].contains(u"单位地址"_s)) << boxes->texts()[0].toStdString();
    EXPECT_FALSE(boxes->texts()[0].contains(u"CompanyAddress"_s)) << boxes->texts()[0].toStdString();
    EXPECT_EQ(one(u"select count(*) from S_CustomInfo where CustomName = '李雷'"_s).toInt(), 0);
    EXPECT_NE(w->result(), QDialog::Accepted);
}

} // namespace
