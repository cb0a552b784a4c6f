// The query by user fields: the dialog's criteria, the age bounds by the program
// clock, and the list showing the combined query without changing its filter.
#include "Clock.h"
#include "CustomerQuery.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DateBox.h"
#include "GridKit.h"
#include "IniFile.h"
#include "ModalScript.h"
#include "SearchField.h"
#include "SearchPerson.h"
#include "../fixtures/CustomerGenerator.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

// Checks the query by user fields at two levels: the SQL built from a CustomerFilter, run directly
// through namesOf, and the list window with its dialog, driven through query and read back with
// shownNames. SetUp stores ten customers whose birthdays, texts, directories and end dates sit
// just inside or outside the limits tested. The field filter is static in TFSearchPerson and
// outlives a window, so TearDown empties it for the next test.
class SearchFieldTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Ages are counted from the program clock; with the year fixed at 2025 the expected birth
        // years stay valid.
        qv::Clock::setFixed(QDateTime(QDate(2025, 6, 15), QTime(10, 0)));
        db = dm->ADOConn();
        dirA = qvfixture::insertDirectory(db, u"华东"_s);
        dirB = qvfixture::insertDirectory(db, u"华北"_s);
        using qvfixture::insertCustomer;
        auto add = [&](const QString& name, const QVariantMap& more) {
            QVariantMap v = more;
            v.insert(u"CustomName"_s, name);
            // Customers go into directory 1 unless the test data names another one.
            if (!v.contains(u"nodeId"_s))
                v.insert(u"nodeId"_s, 1);
            insertCustomer(db, v);
        };
        add(u"生于1994"_s, {{u"CustomBirth"_s, u"1994-12-31 23:59:59"_s}});
        add(u"生于1995"_s, {{u"CustomBirth"_s, u"1995-01-01 00:00:00"_s}});
        // The three MyField3 texts differ only at the end (50%_x, 50%, 50%_), so a % or _ taken as
        // a wildcard would bring in a wrong customer.
        add(u"生于2000"_s, {{u"CustomBirth"_s, u"2000-07-01 00:00:00"_s}, {u"MyField3"_s, u"O'Neil 50%_x"_s}});
        add(u"生于2005"_s, {{u"CustomBirth"_s, u"2005-12-31 00:00:00"_s}, {u"MyField3"_s, u"O'Neil 50%"_s}});
        add(u"生于2006"_s, {{u"CustomBirth"_s, u"2006-01-01 00:00:00"_s}, {u"MyField3"_s, u"O'Neil 50%_"_s}});
        add(u"无生日"_s, {{u"MyField3"_s, u"O'Neil 50%_"_s}, {u"StrDef1"_s, u"西湖路1号"_s}});
        add(u"空生日"_s, {{u"CustomBirth"_s, u""_s}});
        add(u"华东客户"_s, {{u"nodeId"_s, dirA}, {u"CustomCompany"_s, u"Acme Trading"_s}});
        // Filed under dirB but also carrying an entry for dirA in MyDbField3, so a search for dirA
        // has to find it by that second way.
        add(u"挂靠华东"_s, {{u"nodeId"_s, dirB}, {u"MyDbField3"_s, otherDirectoryItem(dirA)},
                            {u"endDate"_s, u"2025-09-01 00:00:00"_s}});
        add(u"华北客户"_s, {{u"nodeId"_s, dirB}, {u"endDate"_s, u"2024-01-01 00:00:00"_s}});
    }
    void TearDown() override
    {
        // The window goes before the base class takes down what the test stands on; deleting a
        // null pointer is harmless for tests that open no list.
        delete list.data();
        TFSearchPerson::setFieldFilter({});
        DatabaseTest::TearDown();
    }
    QStringList namesOf(const CustomerFilter& f) const
    {
        // The statement is wrapped as a subquery, so only the names are read while its parameters
        // stay bound as built. Sorting makes the result independent of row order.
        const SqlText s = listStatement(f, loadDirectories(db));
        QStringList out;
        QSqlQuery q = qv::db::run(db, u"select CustomName from ("_s + s.sql + u")"_s, s.params);
        while (q.next())
            out.append(q.value(0).toString());
        std::sort(out.begin(), out.end());
        return out;
    }
    QStringList shownNames() const
    {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out.append(list->model()->value(r, u"CustomName"_s).toString());
        std::sort(out.begin(), out.end());
        return out;
    }
    static QStringList sorted(QStringList l)
    {
        std::sort(l.begin(), l.end());
        return l;
    }
    // Runs the list's "自定义字段" with the dialog filled by fill, then "查询".
    void query(const std::function<void(TFSearchField*)>& fill)
    {
        // Set up before the click below, because that click opens the modal dialog and comes back
        // only when the dialog is gone.
        qvtest::whenModal<TFSearchField>([fill](TFSearchField* d) {
            fill(d);
            qvtest::child<QPushButton>(d, "BQuery")->click();
            // A query that was refused leaves the dialog open; rejecting it keeps the test from
            // hanging.
            if (d->isVisible())
                d->reject();
        });
        qvtest::child<QPushButton>(list, "BUserField")->click();
    }

    QSqlDatabase db;
    int dirA = 0, dirB = 0;
    QPointer<TFSearchPerson> list;
};

TEST_F(SearchFieldTest, AgeBoundsCountByBirthYearAndNeverTakeACustomerWithoutABirthday)
{
    // The birth year alone counts: 2025 - 20 = 2005, up to its last second, and 2025 - 30 = 1995,
    // from its first second. The day in June plays no part.
    EXPECT_EQ(bornUntil(20, QDate(2025, 6, 15)), u"2005-12-31 23:59:59"_s);
    EXPECT_EQ(bornFrom(30, QDate(2025, 6, 15)), u"1995-01-01 00:00:00"_s);
    struct Case {
        std::optional<int> older, younger;
        QStringList names;
    };
    // With both bounds the years 1995 to 2005 are listed, ends included. Older than 30 and younger
    // than 20 would need a birth up to 1995 and from 2005 on, so nobody matches.
    const Case cases[] = {
        {20, 30, {u"生于1995"_s, u"生于2000"_s, u"生于2005"_s}},
        {20, std::nullopt, {u"生于1994"_s, u"生于1995"_s, u"生于2000"_s, u"生于2005"_s}},
        {std::nullopt, 20, {u"生于2005"_s, u"生于2006"_s}},
        {30, 20, {}},
    };
    for (const Case& c : cases) {
        CustomerFilter f;
        f.fields = UserFieldCriteria{};
        f.fields->olderThan = c.older;
        f.fields->youngerThan = c.younger;
        EXPECT_EQ(namesOf(f), sorted(c.names)) << c.older.value_or(-1) << " " << c.younger.value_or(-1);
    }
}

TEST_F(SearchFieldTest, TypedTextsAreBoundPatternsQuotesAndWildcardsIncluded)
{
    struct Case {
        int field; // MyField1..9, 0: home address
        const char16_t* text;
        QStringList names;
    };
    // Texts match anywhere in the field, trimmed and without regard to case. As a wildcard
    // pattern, 50%_ would also find the customer of 2005, whose text ends in 50%; a lone % would
    // find the one home address.
    const Case cases[] = {
        {3, u"O'Neil 50%_", {u"生于2000"_s, u"生于2006"_s, u"无生日"_s}},
        {3, u"O'Neil 50%", {u"生于2000"_s, u"生于2005"_s, u"生于2006"_s, u"无生日"_s}},
        {3, u"  o'neil 50%_x ", {u"生于2000"_s}},
        {0, u"西湖", {u"无生日"_s}},
        {0, u"%", {}},
    };
    for (const Case& c : cases) {
        CustomerFilter f;
        f.fields = UserFieldCriteria{};
        if (c.field == 0) {
            f.fields->homeAddress = QString::fromUtf16(c.text);
        } else {
            // The list has nine places counted from 0, so MyField3 is at index 2; empty places do
            // not restrict the query.
            f.fields->myFields = QStringList(9, QString());
            f.fields->myFields[c.field - 1] = QString::fromUtf16(c.text);
        }
        const SqlText s = listStatement(f, loadDirectories(db));
        // The typed text must travel as a parameter and never become part of the SQL.
        EXPECT_FALSE(s.sql.contains(u"Neil"_s));
        EXPECT_EQ(namesOf(f), sorted(c.names)) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(SearchFieldTest, AgesTwentyAndThirtyListTheBirthYearsBothEndsIn)
{
    list = new TFSearchPerson(nullptr);
    query([](TFSearchField* d) {
        qvtest::child<QLineEdit>(d, "edtBegin")->setText(u"20"_s);
        qvtest::child<QLineEdit>(d, "edtEnd")->setText(u"30"_s);
    });
    EXPECT_EQ(shownNames(), (QStringList{u"生于1995"_s, u"生于2000"_s, u"生于2005"_s}));
    // the current filter stays: a quick filter of the list works on it, not on the field query
    EXPECT_FALSE(list->currentFilter().fields.has_value());
    ASSERT_TRUE(TFSearchPerson::fieldFilter().fields.has_value());
    EXPECT_EQ(TFSearchPerson::fieldFilter().fields->olderThan, 20);
}

TEST_F(SearchFieldTest, APastedNonNumberIsRefusedWithItsMessageAndTheListStays)
{
    list = new TFSearchPerson(nullptr);
    // Counted before the dialog opens, to show later that a refused query left the rows alone.
    const int all = list->model()->rowCount();
    boxes->expect();
    qvtest::whenModal<TFSearchField>([this](TFSearchField* d) {
        auto* begin = qvtest::child<QLineEdit>(d, "edtBegin");
        // typed letters never get in; a paste does
        QTest::keyClicks(begin, u"2x"_s);
        EXPECT_EQ(begin->text(), u"2"_s);
        QApplication::clipboard()->setText(u"x"_s);
        begin->paste();
        EXPECT_EQ(begin->text(), u"2x"_s);
        // Focus is moved away on purpose, so that finding it on the age box afterwards proves the
        // refusal put it back.
        qvtest::child<QLineEdit>(d, "DB_MyField1")->setFocus();
        qvtest::child<QPushButton>(d, "BQuery")->click();
        EXPECT_EQ(boxes->calls().back().text, u"年龄不是数字，请检查！"_s);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), begin);
        d->reject();
    });
    qvtest::child<QPushButton>(list, "BUserField")->click();
    EXPECT_EQ(list->model()->rowCount(), all);
    EXPECT_FALSE(TFSearchPerson::fieldFilter().fields.has_value());
}

TEST_F(SearchFieldTest, NothingFilledListsEveryCustomerUnsortedByTheDefault)
{
    // The sort file has to exist before setMyCustomsort reads it, and both come before the list is
    // built with that sort.
    qv::IniFile(path(u"defaultsort.ini"_s)).writeString(u"SORT1"_s, u"FIELDNAME"_s, u"CustomName"_s);
    dm->setMyCustomsort();
    list = new TFSearchPerson(nullptr);
    ASSERT_FALSE(list->model()->sortKeys().isEmpty());
    // Cleared by hand, so any sort key present after the query could only have come from the query
    // itself.
    list->model()->setSortKeys({});
    query([](TFSearchField*) {});
    EXPECT_EQ(list->model()->rowCount(), 10);
    EXPECT_TRUE(list->model()->sortKeys().isEmpty()) << "no default sort after the field query";
}

TEST_F(SearchFieldTest, TheDirectoryOfThePanelKeepsItsOtherDirectoryTermsAndPanelBoxesCombine)
{
    list = new TFSearchPerson(nullptr);
    qvtest::child<QLineEdit>(list, "E_nodeName")->setText(u"华东"_s);
    query([](TFSearchField*) {});
    // One customer is found by its own directory, the other by its MyDbField3 entry; the customer
    // that is only in dirB stays out.
    EXPECT_EQ(shownNames(), (QStringList{u"华东客户"_s, u"挂靠华东"_s}));

    // company matches anywhere without regard to case; the end date is a lower bound
    qvtest::child<QLineEdit>(list, "E_nodeName")->clear();
    qvtest::child<QLineEdit>(list, "E_customCompany")->setText(u"acme"_s);
    query([](TFSearchField*) {});
    EXPECT_EQ(shownNames(), (QStringList{u"华东客户"_s}));
    qvtest::child<QLineEdit>(list, "E_customCompany")->clear();
    // Of the two customers with an end date, 2025-09-01 lies after the bound and 2024-01-01 before
    // it; customers without an end date are left out too.
    query([](TFSearchField* d) { qvtest::typeInto(qvtest::child<qv::ui::DateBox>(d, "DE_End"), u"2025-6-15"_s); });
    EXPECT_EQ(shownNames(), (QStringList{u"挂靠华东"_s}));
}

TEST_F(SearchFieldTest, TheDialogCaptionsItsFieldsFromTheSettings)
{
    // Changed before the dialog is built. MyField4 is left untouched to show the caption a field
    // has without a change.
    qv::db::run(db, u"update S_MyField set MyFieldShow = '会员等级' where MyFieldName = 'MyField3'"_s);
    TFSearchField d;
    d.show();
    qvtest::shot(&d, "TFSearchField");
    EXPECT_EQ(d.windowTitle(), u"自定义字段查询"_s);
    EXPECT_EQ(qvtest::child<QLabel>(&d, "lblMyField3")->text(), u"会员等级"_s);
    EXPECT_EQ(qvtest::child<QLabel>(&d, "lblMyField4")->text(), u"自定义字段4"_s);
    EXPECT_TRUE(qvtest::child<QPushButton>(&d, "BQuery")->isDefault());
}

} // namespace
