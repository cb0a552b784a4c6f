// The window kit's money box takes the number the save reads, whatever the locale,
// and says why it refuses a typed character instead of dropping it silently.
#include "MoneyBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QValidator>
#include <QVBoxLayout>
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

// Typed into a shown window: the refused character is not in the box, and the reason
// shows under it until the next accepted character.
TEST(MoneyBox, ARefusedCharacterShowsWhy)
{
    struct Case {
        const char* typed;
        int decimals;
        QString kept, reason;
    };
    const Case cases[] = {
        {"12a", 2, u"12"_s, u"只能输入数字、小数点和负号。"_s},
        {"1-", 2, u"1"_s, u"只能输入数字、小数点和负号。"_s},
        {"1.2.", 2, u"1.2"_s, u"只能输入数字、小数点和负号。"_s},
        {"1.234", 2, u"1.23"_s, u"最多 2 位小数。"_s},
        {"7.5", 0, u"7."_s, u"只能输入整数。"_s},
        {"12345678901234", 2, u"123456789012"_s, u"超出范围（绝对值最大 1000000000000）。"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget window;
        auto* lay = new QVBoxLayout(&window);
        QLineEdit* box = qv::ui::makeMoneyBox(&window, "DBE_money", c.decimals);
        lay->addWidget(box);
        lay->addWidget(new QLineEdit(&window));
        window.show();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->text(), c.kept);
        auto* hint = window.findChild<QLabel*>(u"DBE_money_hint"_s);
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->text(), c.reason);
        // below the box, inside the window
        EXPECT_GE(hint->y(), box->geometry().bottom());
        QTest::keyClick(box, Qt::Key_Backspace); // an accepted change takes it away
        EXPECT_FALSE(hint->isVisible());
    }
}

// A box whose places changed keeps one reason, from its current check.
TEST(MoneyBox, TheReasonFollowsTheCurrentPlaces)
{
    QWidget window;
    QLineEdit* box = qv::ui::makeMoneyBox(&window, "DBE_money", 2);
    qv::ui::setMoneyDecimals(box, 3);
    window.show();
    QTest::keyClicks(box, u"1.2345"_s);
    EXPECT_EQ(box->text(), u"1.234"_s);
    auto hints = window.findChildren<QLabel*>(u"DBE_money_hint"_s);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints.front()->text(), u"最多 3 位小数。"_s);
}

// What a save reads: nothing typed stays empty; a text that is no number yet is no
// amount (the save refuses it rather than storing 0).
TEST(MoneyBox, TheSaveReadsANumberEmptyOrNothing)
{
    QLineEdit box;
    qv::ui::setMoneyDecimals(&box, 2);
    const struct {
        QString text;
        std::optional<QVariant> want;
    } cases[] = {
        {u""_s, QVariant()}, {u"  "_s, QVariant()}, {u"-"_s, std::nullopt}, {u"."_s, std::nullopt},
        {u"-."_s, std::nullopt}, {u"12.5"_s, QVariant(12.5)}, {u"-3"_s, QVariant(-3.0)},
    };
    for (const auto& c : cases) {
        box.setText(c.text);
        const auto got = qv::ui::moneyBoxValue(&box);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text.toStdString();
        if (got) {
            EXPECT_EQ(got->isNull(), c.want->isNull()) << c.text.toStdString();
            if (!got->isNull()) {
                EXPECT_DOUBLE_EQ(got->toDouble(), c.want->toDouble());
            }
        }
    }
}

} // namespace
