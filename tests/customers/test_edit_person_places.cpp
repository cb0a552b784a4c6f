// The customer editor's numbers, places, pick lists and duplicate checks, driven offscreen:
// the look-ups wait for a pause in typing (the test fires the timer), the duplicate list opens
// on what they found, the place fields follow city.xml and DefaultArea.xml, a web-shop buyer
// is entered, and the other directories show by name.
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "HowSendList.h"
#include "ListFile.h"
#include "RepeatList.h"
#include "SaleList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using qv::customers::CustomerRecord;

namespace {

const QByteArray kCityXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<全国地级市>
  <Area><城市>广州</城市><区号>020</区号><省份>广东</省份><邮编>510000</邮编></Area>
  <Area><城市>深圳</城市><区号>0755</区号><省份>广东</省份><邮编>518000</邮编></Area>
</全国地级市>
)";

class EditPersonPlaces : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        write(u"city.xml"_s, kCityXml);
    }
    void TearDown() override
    {
        // (an editor's menu is a top-level widget too: the editors are collected first)
        QList<QPointer<TFEditPerson>> editors;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TFEditPerson*>(w))
                editors << e;
        for (const auto& e : editors)
            delete e.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseTest::TearDown();
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int existing(const QString& name, const QString& mobile, const QString& tel, const QString& email)
    {
        CustomerRecord r;
        r.nodeId = 1;
        r.customName = name;
        r.mobileNo = mobile;
        r.contactTel = tel;
        r.contactEmail = email;
        qv::customers::saveCustomer(db(), r);
        return r.customId;
    }
    TFEditPerson* newCustomer()
    {
        auto* w = new TFEditPerson;
        w->setDirectory(1);
        w->BB_appendClick();
        w->show();
        return w;
    }
    void type(QWidget* w, const char* name, const QString& text)
    {
        auto* e = qvtest::pagedChild<QLineEdit>(w, name);
        e->setFocus();
        e->selectAll();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(e, &key);
    }
    QString text(QWidget* w, const char* name) { return qvtest::pagedChild<QLineEdit>(w, name)->text(); }
    // Fires the pause timer; returns the ids the duplicate list showed (empty when none opened).
    QList<int> pause(TFEditPerson* w)
    {
        QList<int> shown;
        bool opened = false;
        QObject scope; // the check never outlives this call
        QTimer::singleShot(0, &scope, [&] {
            if (auto* l = qobject_cast<TFRepeatList*>(QApplication::activeModalWidget())) {
                opened = true;
                for (int i = 0; i < l->rowCount(); ++i)
                    shown << l->customIdAt(i);
                l->close();
            }
        });
        w->lookupTimerTimer();
        QCoreApplication::processEvents(); // the single shot fires here when nothing opened
        EXPECT_EQ(opened, !shown.isEmpty());
        return shown;
    }
};

TEST_F(EditPersonPlaces, DuplicatesAreLookedUpWhenTypingPauses)
{
    const int a = existing(u"张伟"_s, u"13800138000"_s, u"020-88776655"_s, u"zw@example.com"_s);
    const int b = existing(u"李娜"_s, u"13800138000,+8613900139000"_s, QString(), u"ln@example.com"_s);
    using R = qv::MbResult;
    const struct {
        const char* field;
        QString text;
        std::vector<R> questions; // answers to the eleven-digit question
        QList<int> found;
    } cases[] = {
        {"DBE_name", u"张伟"_s, {}, {a}},
        {"DBE_name", u"张先生"_s, {}, {}},
        {"DBE_mobilenum", u"13800138000"_s, {}, {a, b}},
        {"DBE_mobilenum", u"13800"_s, {R::No}, {}},                 // five characters: no look-up
        {"DBE_mobilenum", u"+8613900139000"_s, {R::No}, {b}},       // longer than eleven: asked, then looked up
        {"DBE_mobilenum", u"+8613900139000"_s, {R::Yes}, {}},       // "check again": no look-up
        {"DBE_tel", u"88776655"_s, {}, {a}},
        {"DBE_tel", u"88776"_s, {}, {}},
        {"DBE_email", u"ln@example.com"_s, {}, {b}},
        {"DBE_email", u"ln"_s, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field + (u" "_s + c.text).toStdString());
        QPointer<TFEditPerson> w = newCustomer();
        type(w, c.field, c.text);
        // typing only starts the timer: nothing is looked up or asked yet
        EXPECT_TRUE(w->lookupTimer()->isActive());
        EXPECT_TRUE(boxes->calls().empty());
        for (R r : c.questions)
            boxes->answer(r);
        if (!c.found.isEmpty())
            boxes->expect(); // "该记录已经存在。"
        EXPECT_EQ(pause(w), c.found);
        EXPECT_EQ(boxes->pending(), 0u);
        EXPECT_FALSE(w->lookupTimer()->isActive());
        delete w;
        boxes->clear();
    }
}

TEST_F(EditPersonPlaces, MobileCarrierAndMarkFollowTheNumber)
{
    QPointer<TFEditPerson> w = newCustomer();
    type(w, "DBE_mobilenum", u"13912345678"_s);
    pause(w);
    EXPECT_EQ(qvtest::pagedChild<QLabel>(w, "lblMobileType")->text(), u"移动"_s);
    EXPECT_EQ(w->currentRecord().mobileType, u"移动"_s);
    // another number of the same carrier: no question although it is short
    type(w, "DBE_mobilenum", u"1391234"_s);
    pause(w);
    EXPECT_TRUE(boxes->calls().empty());
    type(w, "DBE_mobilenum", u"18612345678"_s);
    pause(w);
    EXPECT_EQ(w->currentRecord().mobileType, u"联通"_s);
}

TEST_F(EditPersonPlaces, AnExistingCustomerRunsNoLookUp)
{
    const int a = existing(u"张伟"_s, u"13800138000"_s, QString(), QString());
    const int b = existing(u"张三"_s, QString(), QString(), QString());
    auto* w = new TFEditPerson;
    w->EditState(QString::number(b));
    w->show();
    type(w, "DBE_name", u"张伟"_s);
    type(w, "DBE_mobilenum", u"13800138000"_s);
    EXPECT_TRUE(pause(w).isEmpty());
    EXPECT_NE(a, b);
}

TEST_F(EditPersonPlaces, CityAndAreaCodeFillEachOther)
{
    using R = qv::MbResult;
    const struct {
        const char* typed;
        QString text;
        QStringList shownBefore; // area code, city, province, post code
        std::vector<R> answers;
        QStringList after;
    } cases[] = {
        // a city with "市" is looked up without it; empty fields are taken without a question
        {"DBE_city", u"广州市"_s, {{}, {}, {}, {}}, {}, {u"020"_s, u"广州市"_s, u"广东"_s, u"510000"_s}},
        // a differing area code is asked about; No keeps it, Yes takes the file's
        {"DBE_city", u"深圳"_s, {u"020"_s, {}, u"广东"_s, {}}, {R::No}, {u"020"_s, u"深圳"_s, u"广东"_s, u"518000"_s}},
        {"DBE_city", u"深圳"_s, {u"020"_s, {}, u"广东"_s, {}}, {R::Yes}, {u"0755"_s, u"深圳"_s, u"广东"_s, u"518000"_s}},
        // the area code with a blank and a dash gives the city
        {"DBE_areaCode", u" 0-755"_s, {{}, {}, {}, {}}, {}, {u" 0-755"_s, u"深圳"_s, u"广东"_s, u"518000"_s}},
        {"DBE_areaCode", u"020"_s, {{}, u"佛山"_s, {}, {}}, {R::Yes}, {u"020"_s, u"广州"_s, u"广东"_s, u"510000"_s}},
        {"DBE_areaCode", u"0999"_s, {{}, u"佛山"_s, {}, {}}, {}, {u"0999"_s, u"佛山"_s, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + (u" "_s + c.text).toStdString());
        QPointer<TFEditPerson> w = newCustomer();
        const char* fields[] = {"DBE_areaCode", "DBE_city", "DBE_province", "DBE_postCode"};
        for (int i = 0; i < 4; ++i)
            qvtest::pagedChild<QLineEdit>(w, fields[i])->setText(c.shownBefore[i]);
        type(w, c.typed, c.text);
        for (R r : c.answers)
            boxes->answer(r);
        pause(w);
        EXPECT_EQ(boxes->pending(), 0u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(text(w, fields[i]), c.after[i]) << fields[i];
        EXPECT_TRUE(w->isModified());
        delete w;
        boxes->clear();
    }
}

TEST_F(EditPersonPlaces, DefaultPlaceFillsButKeepsATypedAddress)
{
    write(u"DefaultArea.xml"_s, R"(<?xml version="1.0" encoding="UTF-8"?>
<默认地区设置><MyNode><城市>深圳</城市><省份>广东</省份><区号>0755</区号><邮编>518000</邮编><地址>科技园</地址><县区>南山区</县区></MyNode></默认地区设置>
)");
    QPointer<TFEditPerson> w = newCustomer();
    type(w, "DBE_city", u"广州"_s);
    type(w, "DBE_address", u"天河路1号"_s);
    w->findChild<QAction*>(u"N_fillDefaultArea"_s)->trigger();
    EXPECT_EQ(text(w, "DBE_city"), u"深圳"_s);
    EXPECT_EQ(text(w, "DBE_region"), u"南山区"_s);
    EXPECT_EQ(text(w, "DBE_areaCode"), u"0755"_s);
    EXPECT_EQ(text(w, "DBE_address"), u"天河路1号"_s);
    // the default's values start no look-up of their own
    boxes->clear();
    pause(w); // the city typed before was queued; it now agrees with the file
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(EditPersonPlaces, WebShopBuyerIsEnteredInTheDefaultDirectory)
{
    const int dir = qv::db::scalar(db(), u"select min(ClassId) from S_ClassType"_s).toInt();
    const QString dirName = qv::db::scalar(db(), u"select nodeName from S_ClassType where ClassId = ?"_s, {dir}).toString();
    write(u"nodeid.ini"_s, QByteArray::number(dir) + "\r\n");
    auto* w = new TFEditPerson;
    w->AppendTaobaoData(u"买家"_s, u"13512345678"_s, u"020-1234"_s, u"广州市"_s, QString(), u"天河区"_s, QString(),
                        u"体育西路"_s, u"b@example.com"_s, u"wang1"_s);
    EXPECT_EQ(w->editMode(), u"ADD"_s);
    EXPECT_EQ(qvtest::pagedChild<TDirTreeBox>(w, "E_className")->text(), dirName);
    const CustomerRecord r = w->currentRecord();
    EXPECT_EQ(r.nodeId, dir);
    EXPECT_EQ(r.customName, u"买家"_s);
    EXPECT_EQ(r.mobileType, u"移动"_s);
    EXPECT_EQ(r.userDefField3, u"020"_s); // from the city
    EXPECT_EQ(r.customProvince, u"广东"_s);
    EXPECT_EQ(r.customRegion, u"天河区"_s);
    EXPECT_EQ(r.strDef3, u"wang1"_s);
    EXPECT_EQ(r.contactEmail, u"b@example.com"_s);
    delete w;

    // no default directory; a number with the country code has no carrier by the prefix lists
    write(u"nodeid.ini"_s, "none\r\n");
    w = new TFEditPerson;
    w->AppendTaobaoData(QString(), u"+8613512345678"_s, {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(qvtest::pagedChild<TDirTreeBox>(w, "E_className")->text(), u"请选择目录"_s);
    EXPECT_EQ(w->currentRecord().mobileType, u"未知"_s);
    EXPECT_EQ(w->currentRecord().mobileNo, u"+8613512345678"_s);
    delete w;
}

TEST_F(EditPersonPlaces, OtherDirectoriesShowByNameAndAreKept)
{
    const int dir = qv::db::scalar(db(), u"select min(ClassId) from S_ClassType"_s).toInt();
    const QString dirName = qv::db::scalar(db(), u"select nodeName from S_ClassType where ClassId = ?"_s, {dir}).toString();
    const int id = existing(u"王五"_s, QString(), QString(), QString());
    const QString list = u"\"%1\",\"99999\","_s.arg(dir);
    qv::db::run(db(), u"update S_CustomInfo set MyDbField3 = ? where CustomId = ?"_s, {list, id});
    auto* w = new TFEditPerson;
    w->EditState(QString::number(id));
    EXPECT_EQ(text(w, "DBE_otherDir"), dirName + u"/"_s); // a deleted directory has no name
    EXPECT_EQ(w->currentRecord().myDbField3, list);
    delete w;
}

TEST_F(EditPersonPlaces, SalesmanListIsEditedAndLoadedAgain)
{
    QPointer<TFEditPerson> w = newCustomer();
    QString caption;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFSaleList*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        qvtest::child<QPlainTextEdit>(d, "Memo1")->setPlainText(u"小王\n小张"_s);
        boxes->expect(); // "保存完成！"
        qvtest::child<QPushButton>(d, "BB_save")->click();
        qvtest::child<QPushButton>(d, "bb_exit")->click();
    });
    qvtest::pagedChild<QPushButton>(w, "BB_saleMan")->click();
    EXPECT_EQ(caption, u"业务员姓名列表"_s);
    auto* sales = qvtest::pagedChild<QComboBox>(w, "DBCB_saleMan");
    ASSERT_EQ(sales->count(), 2);
    EXPECT_EQ(sales->itemText(1), u"小张"_s);
    EXPECT_TRUE(QFile::exists(path(u"saleName.ini"_s)));
}

// The labels of 职务 and 部门 edit the very lists their boxes offer and a save adds
// to: what the list editor shows is the box's file, and what it saves the box offers.
// A list kept under the labels' old spelling of the name is the same list.
TEST_F(EditPersonPlaces, PositionAndDepartmentLabelsEditTheBoxesOwnLists)
{
    const struct {
        const char* label;
        const char* box;
        QString file;
        QString caption;
    } cases[] = {
        {"lblPosition", "DBCB_position", u"CustomPosition.ini"_s, u"编辑职务列表"_s},
        {"lblPart", "DBCB_part", u"customPart.ini"_s, u"编辑部门列表"_s},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(qv::saveListFile(path(c.file), {u"经理"_s}));
    QPointer<TFEditPerson> w = newCustomer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* box = qvtest::pagedChild<QComboBox>(w, c.box);
        ASSERT_EQ(box->count(), 1);
        QString caption, shown;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TFHowSendList*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            caption = d->windowTitle();
            auto* memo = qvtest::child<QPlainTextEdit>(d, "Memo1");
            shown = memo->toPlainText();
            memo->setPlainText(u"经理\n总监"_s);
            boxes->expect(); // "保存完成！"
            qvtest::child<QPushButton>(d, "BB_save")->click();
            qvtest::child<QPushButton>(d, "bb_exit")->click();
        });
        QTest::mouseClick(qvtest::pagedChild<QLabel>(w, c.label), Qt::LeftButton);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(shown, u"经理"_s);
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(1), u"总监"_s);
        EXPECT_EQ(qv::loadListFile(path(c.file)), (QStringList{u"经理"_s, u"总监"_s}));
    }
    EXPECT_EQ(QDir(folder()).entryList({u"*.ini"_s}, QDir::Files).filter(u"part"_s, Qt::CaseInsensitive).size(), 1);
}

} // namespace
