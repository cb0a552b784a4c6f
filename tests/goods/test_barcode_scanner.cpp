// The one bar-code recogniser with each window's rules, fed key streams at given
// gaps, and its filter on a window: a burst posts the code and leaves the focused
// box as it was.
#include "BarcodeScanner.h"
#include "DateBox.h"
#include "TestKit.h"
#include "WinMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using qv::scan::ScanRecogniser;
using Action = ScanRecogniser::Action;

namespace {

struct Fed {
    QString code;       // the code of the first Scanned, empty when none
    QString passed;     // the keys that reached the box
    bool erased = false;
};

// Feeds the keys at the gaps (ms before each key) through a recogniser.
Fed feed(const qv::scan::ScanRules& rules, const QString& keys, const QList<quint32>& gaps)
{
    ScanRecogniser r(rules);
    Fed out;
    quint32 t = 5000;
    for (int i = 0; i < keys.size(); ++i) {
        t += gaps.value(i, gaps.last());
        switch (r.key(keys[i].unicode(), t)) {
        case Action::Pass:
        case Action::Begin: out.passed += keys[i]; break;
        case Action::Erase: out.erased = true; break;
        case Action::Swallow: break;
        case Action::Scanned:
            if (out.code.isEmpty())
                out.code = r.take();
            break;
        }
    }
    return out;
}

QList<quint32> gapsOf(int n, quint32 first, quint32 rest)
{
    QList<quint32> g{first};
    while (g.size() < n)
        g << rest;
    return g;
}

TEST(ScanRecogniser, KeyStreamsUnderEachWindowsRules)
{
    const QString code = u"6901234567890\r"_s;
    struct Case {
        const char* what;
        qv::scan::ScanRules rules;
        QString keys;
        QList<quint32> gaps;
        QString code;   // scanned code, empty: typing
        QString passed; // keys that reached the box
    } cases[] = {
        // the library: keys pass, the code is taken back by the filter
        {"library, 10 ms a key", qv::scan::libraryRules(), code, gapsOf(14, 500, 10), u"6901234567890"_s,
         u"6901234567890"_s},
        {"library, 120 ms a key", qv::scan::libraryRules(), code, gapsOf(14, 500, 120), {}, code},
        {"library, 35 ms a key is still a scan", qv::scan::libraryRules(), code, gapsOf(14, 500, 35),
         u"6901234567890"_s, u"6901234567890"_s},
        {"library, Chinese inside", qv::scan::libraryRules(), u"690中1234\r"_s, gapsOf(9, 500, 10), u"1234"_s,
         u"690中1234"_s},
        {"library, a lone Enter", qv::scan::libraryRules(), u"\r"_s, {500}, {}, u"\r"_s},
        {"library, Enter right after one key", qv::scan::libraryRules(), u"5\r"_s, {500, 10}, u"5"_s, u"5"_s},
        // the stock-in bill and the sale: the first key passes, the rest are swallowed
        {"bill, 10 ms a key", qv::scan::billRules(), code, gapsOf(14, 500, 10), u"6901234567890"_s, u"6"_s},
        {"bill, 120 ms a key", qv::scan::billRules(), code, gapsOf(14, 500, 120), {}, code},
        {"bill, 35 ms a key is typing", qv::scan::billRules(), code, gapsOf(14, 500, 35), {}, code},
        {"bill, 35 ms after two quick keys", qv::scan::billRules(), u"12345\r"_s, {500, 10, 35, 35, 35, 35},
         u"12345"_s, u"1"_s},
        {"bill, Chinese inside", qv::scan::billRules(), u"690中1234\r"_s, gapsOf(9, 500, 10), u"1234"_s,
         u"6中"_s},
        {"bill, a lone Enter", qv::scan::billRules(), u"\r"_s, {500}, {}, u"\r"_s},
        {"line feed ignored", qv::scan::billRules(), u"12\n34\r"_s, gapsOf(6, 500, 10), u"1234"_s, u"1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fed f = feed(c.rules, c.keys, c.gaps);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.passed, c.passed);
    }
}

TEST(ScanRecogniser, TheSecondKeyOfASwallowedBurstTakesTheFirstBack)
{
    ScanRecogniser r(qv::scan::billRules());
    EXPECT_EQ(r.key(u'1', 1000), Action::Begin);
    EXPECT_EQ(r.key(u'2', 1010), Action::Erase);
    EXPECT_EQ(r.key(u'3', 1020), Action::Swallow);
    EXPECT_FALSE(r.inBurst(1025) && r.buffer().size() < 3);
    EXPECT_TRUE(r.inBurst(1025));
    EXPECT_FALSE(r.inBurst(1125));
    // a tick counter that wraps still measures the gap
    ScanRecogniser w(qv::scan::libraryRules());
    w.key(u'7', 0xFFFFFFF0u);
    w.key(u'8', 0xFFFFFFFAu);
    w.key(u'9', 4);
    EXPECT_EQ(w.key(u'\r', 14), Action::Scanned);
    EXPECT_EQ(w.take(), u"789"_s);
}

// A window with a box, a drop-down and a date box, watched by a filter whose tick the
// test sets before each key.
class Watched : public QWidget {
public:
    Watched()
    {
        auto* v = new QVBoxLayout(this);
        box = new QLineEdit(this);
        combo = new QComboBox(this);
        combo->setEditable(true);
        date = qv::ui::makeDateBox(this, "date", u"日期"_s);
        v->addWidget(box);
        v->addWidget(combo);
        v->addWidget(date);
    }
    bool event(QEvent* e) override
    {
        if (qv::isMessage(e, qv::WM_SALE_BARCODE)) {
            codes << static_cast<qv::WinMessageEvent*>(e)->payload.toString();
            return true;
        }
        return QWidget::event(e);
    }
    QLineEdit* box;
    QComboBox* combo;
    qv::ui::DateBox* date;
    QStringList codes;
};

class ScanFilterTest : public qvtest::ProgramFolderTest {
protected:
    void type(QWidget* target, const QString& keys, quint32 gap)
    {
        for (QChar ch : keys) {
            now += gap;
            if (ch == u'\r')
                QTest::keyClick(target, Qt::Key_Return);
            else
                QTest::keyClicks(target, QString(ch));
        }
        QCoreApplication::processEvents();
    }
    quint32 now = 10000;
};

TEST_F(ScanFilterTest, ABurstLeavesTheFocusedBoxAsItWasAndPostsTheCode)
{
    for (const auto& rules : {qv::scan::libraryRules(), qv::scan::billRules()}) {
        SCOPED_TRACE(rules.swallow ? "bill" : "library");
        Watched w;
        auto* f = new qv::scan::ScanFilter(&w, qv::WM_SALE_BARCODE, rules, [this] { return now; });
        f->setSkipDateBoxes(true);
        w.show();
        for (QWidget* target : {static_cast<QWidget*>(w.box), static_cast<QWidget*>(w.combo->lineEdit())}) {
            target->setFocus();
            now += 1000;
            type(target, u"ab"_s, 300); // typed by hand
            now += 1000;
            type(target, u"6901234567890\r"_s, 10);
            auto* edit = qobject_cast<QLineEdit*>(target);
            EXPECT_EQ(edit->text(), u"ab"_s);
            ASSERT_FALSE(w.codes.isEmpty());
            EXPECT_EQ(w.codes.takeLast(), u"6901234567890"_s);
        }
        // typing at 120 ms stays typing and nothing is posted
        w.box->clear();
        now += 1000;
        type(w.box, u"12\r"_s, 120);
        EXPECT_EQ(w.box->text(), u"12"_s);
        EXPECT_TRUE(w.codes.isEmpty());
        // the date box is not watched
        w.date->setFocus();
        now += 1000;
        type(w.date, u"2024-01-05\r"_s, 10);
        EXPECT_TRUE(w.codes.isEmpty());
    }
}

} // namespace
