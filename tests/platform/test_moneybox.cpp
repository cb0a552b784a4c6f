// The window kit's money box takes the number the save reads, whatever the locale.
#include "MoneyBox.h"

#include <QLineEdit>
#include <QLocale>
#include <QValidator>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QValidator::State stateOf(QLineEdit* box, QString text)
{
    int at = 0;
    return box->validator()->validate(text, at);
}

TEST(MoneyBox, TakesAPlainDecimalWhateverTheLocale)
{
    struct Case {
        QString text;
        int decimals;
        QValidator::State state;
    };
    const Case cases[] = {
        {u"12.5"_s, 2, QValidator::Acceptable},
        {u"-3"_s, 2, QValidator::Acceptable},
        {u"0.125"_s, 2, QValidator::Invalid},
        {u"0.125"_s, 3, QValidator::Acceptable},
        {u"1,5"_s, 2, QValidator::Invalid}, // the save would read a decimal comma as nothing
        {u"1,000"_s, 2, QValidator::Invalid},
        {u"12a"_s, 2, QValidator::Invalid},
    };
    for (const QLocale& locale : {QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        QWidget parent;
        for (const Case& c : cases) {
            QLineEdit* box = qv::ui::makeMoneyBox(&parent, "DBE_money", c.decimals);
            EXPECT_EQ(box->objectName(), u"DBE_money"_s);
            EXPECT_TRUE(box->alignment() & Qt::AlignRight);
            EXPECT_EQ(stateOf(box, c.text), c.state) << c.text.toStdString() << " " << locale.name().toStdString();
        }
    }
    QLocale::setDefault(QLocale::system());
}

TEST(MoneyBox, ChangedPlacesReplaceTheCheck)
{
    QLineEdit box;
    qv::ui::setMoneyDecimals(&box, 2);
    EXPECT_EQ(stateOf(&box, u"1.234"_s), QValidator::Invalid);
    qv::ui::setMoneyDecimals(&box, 4);
    EXPECT_EQ(stateOf(&box, u"1.234"_s), QValidator::Acceptable);
    EXPECT_EQ(box.findChildren<QValidator*>().size(), 1); // the old check is gone
}

} // namespace
