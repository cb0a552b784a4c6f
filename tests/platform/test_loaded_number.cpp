// A number box over a loaded column hands back the stored number itself while the
// user has not changed what the box shows, and the typed number once it differs.
#include "LoadedNumber.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LoadedNumber, TheStoredNumberWhileTheBoxShowsItUntouched)
{
    const struct {
        const char* what;
        QVariant loaded;
        QString shown;
        QString typed; // empty: left as shown
        QVariant saved;
    } cases[] = {
        {"a third decimal left as shown", 12.345, u"12.35"_s, {}, 12.345},
        {"typed over", 12.345, u"12.35"_s, u"12.3"_s, 12.3},
        {"typed back to what it showed", 12.345, u"12.35"_s, u"12.35"_s, 12.345},
        {"a NULL shown empty", QVariant(), u""_s, {}, QVariant()},
        {"a NULL typed into", QVariant(), u""_s, u"4"_s, 4.0},
    };
    QWidget parent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* box = new QLineEdit(&parent);
        box->setText(c.shown);
        qv::ui::markLoadedNumber(box, c.loaded);
        if (!c.typed.isEmpty()) {
            box->selectAll();
            QTest::keyClicks(box, c.typed);
        }
        const QVariant typed = box->text().isEmpty() ? QVariant() : QVariant(box->text().toDouble());
        const QVariant saved = qv::ui::numberToSave(box, typed);
        EXPECT_EQ(saved.isNull(), c.saved.isNull());
        if (!c.saved.isNull()) {
            EXPECT_EQ(saved.toDouble(), c.saved.toDouble());
        }
        const std::optional<double> opt = qv::ui::numberToSave(
            box, typed.isNull() ? std::optional<double>() : std::optional<double>(typed.toDouble()));
        EXPECT_EQ(opt.has_value(), !c.saved.isNull());
        if (opt) {
            EXPECT_EQ(*opt, c.saved.toDouble());
        }
    }
    // a box never marked, or cleared for a new record, gives what was typed
    QLineEdit plain(&parent);
    plain.setText(u"12.35"_s);
    EXPECT_EQ(qv::ui::numberToSave(&plain, 12.35), 12.35);
    qv::ui::markLoadedNumber(&plain, 12.345);
    qv::ui::clearLoadedNumber(&plain);
    EXPECT_EQ(qv::ui::numberToSave(&plain, 12.35), 12.35);
}

TEST(LoadedNumber, ASpinBoxWithItsPrefix)
{
    QDoubleSpinBox fee;
    fee.setDecimals(2);
    fee.setRange(-1e12, 1e12);
    fee.setPrefix(u"￥"_s);
    fee.setValue(12.345);
    qv::ui::markLoadedNumber(&fee, 12.345);
    EXPECT_EQ(qv::ui::numberToSave(&fee, fee.value()), 12.345);
    fee.setValue(20);
    EXPECT_EQ(qv::ui::numberToSave(&fee, fee.value()), 20);
}

} // namespace
