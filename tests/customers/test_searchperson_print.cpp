// The customer list printed from its "打印(&P)" button, every column of it shown: each
// customer's number, name, mobile number, points and remaining money is on the paper
// whole, once, with room either side, at 7 pt or more.
#include "DatabaseTest.h"
#include "Db.h"
#include "PdfText.h"
#include "SearchPerson.h"
#include "../fixtures/CustomerGenerator.h"

#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Prints sixty customers through the list's own print button into a PDF and looks for each one's
// figures in the text read back. The expected strings are made first and the customers are
// inserted from them, so the paper is compared with what was stored. The page lines are then
// joined with blanks around them, and a value counts only as a separate word. The list is deleted
// before the base class takes the database down.
class CustomerListPrintTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        TFSearchPerson::resetSelectedNode();
        TFSearchPerson::setRecValue({}, {}, {});
    }
    void TearDown() override
    {
        delete list.data();
        DatabaseTest::TearDown();
    }
    QPointer<TFSearchPerson> list;
};

TEST_F(CustomerListPrintTest, EveryCustomersFiguresArePrintedWholeOnce)
{
    const QSqlDatabase db = dm->ADOConn();
    const int dir = qvfixture::insertDirectory(db, u"批发"_s);
    constexpr int customers = 60;
    struct Printed {
        QString number, name, mobile, points, money;
    };
    QList<Printed> expected;
    for (int i = 0; i < customers; ++i) {
        // The running number makes each value unique among the customers, as the count of exactly
        // one needs: M1000 to M1059, and mobile numbers from 13419010000. The fractions .25 and .5
        // are exact in binary, so the amounts survive the way through double.
        const Printed p{u"M%1"_s.arg(1000 + i), u"深圳市华强北%1电子有限公司"_s.arg(i), u"134190%1"_s.arg(10000 + i),
                        QString::number(418937870391.25 + i * 7, 'f', 2), QString::number(335166070.5 + i * 11, 'f', 2)};
        expected.append(p);
        qvfixture::insertCustomer(db, {{u"nodeId"_s, dir},
                                       {u"CustomNo"_s, p.number},
                                       {u"CustomName"_s, p.name},
                                       {u"mobileNo"_s, p.mobile},
                                       {u"NowPoint"_s, p.points.toDouble()},
                                       {u"RemainMoney"_s, p.money.toDouble()},
                                       {u"CompanyAddress"_s, u"广东省深圳市福田区华强北路%1号赛格广场"_s.arg(i)}});
    }
    list = new TFSearchPerson(nullptr);
    list->show();
    const qvtest::PdfText pdf = qvtest::printedPreview(
        [&] { qvtest::child<QPushButton>(list.data(), "BB_print")->click(); }, path(u"customers.pdf"_s));
    ASSERT_FALSE(pdf.pages.isEmpty());
    QString text = u" "_s;
    for (int page = 0; page < pdf.pages.size(); ++page)
        text += pdf.lines(page).join(u" \n "_s) + u" \n "_s;
    for (const Printed& p : expected)
        for (const QString& value : {p.number, p.name, p.mobile, p.points, p.money})
            EXPECT_EQ(text.count(u' ' + value + u' '), 1) << value.toStdString();
    int small = 0;
    // Converts 7 pt to the millimetres of the word boxes: 7 * 25.4 / 72 is about 2.47.
    for (const qvtest::PdfWord& w : pdf.words)
        if (w.box.height() < 7 * 25.4 / 72)
            ++small;
    EXPECT_EQ(small, 0) << "words under 7 pt";
}

} // namespace
