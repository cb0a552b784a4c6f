// The sale defaults window: what it shows from the files and what "确定(&O)" writes.
#include "CodePage.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "Openings.h"
#include "RetailConfig.h"
#include "RetailSetup.h"
#include "WindowOpeners.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives the sale defaults window through its child widgets, found by object name, and checks the
// result in the message boxes, in the config readers or in the raw file bytes. The window takes
// its values when it is constructed, so a test that needs certain file contents writes them first
// and opens a fresh window to see saved values. Most tests keep their window in the shared pointer
// that TearDown clears, while the two-counter test owns its windows itself. Where a click should
// raise a message, the box is expected before the click.
class RetailSetup : public qvtest::DatabaseTest {
protected:
    void TearDown() override
    {
        // A QPointer turns null once its window is gone, so this also holds for a test that
        // deleted its window or never made one here. The window goes before the base class tears
        // down what it was opened on.
        delete w.data();
        // An opener may capture a test's local variables by reference, as the customer picker
        // below does, so none may outlast its test.
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    // Returns the file unconverted, line ends included. The marker text keeps a file that cannot
    // be opened apart from an empty one.
    QByteArray bytes(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    QStringList items(QComboBox* c) const
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    QPointer<TFRetailSetup> w;
};

TEST_F(RetailSetup, WithoutFilesItShowsTheDefaultsAndSavingWritesThem)
{
    w = new TFRetailSetup;
    EXPECT_EQ(items(qvtest::child<QComboBox>(w, "cbRetailStyle")),
              (QStringList{u"样式1"_s, u"样式2"_s, u"样式3"_s, u"样式4"_s, u"小票"_s}));
    // -1 is a combo box with nothing chosen: the five styles are listed, but none is preset.
    EXPECT_EQ(qvtest::child<QComboBox>(w, "cbRetailStyle")->currentIndex(), -1);
    EXPECT_EQ(qvtest::child<QComboBox>(w, "cbAmountDec")->currentText(), u"2"_s);
    EXPECT_FALSE(qvtest::child<QCheckBox>(w, "chkProfit")->isChecked());
    EXPECT_EQ(qvtest::child<QComboBox>(w, "cbNameType")->currentText(), u"仅姓名"_s);
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(w, "memoTemplate")->toPlainText(), qv::goods::defaultSmsTemplate());
    qvtest::shot(w, "retail_setup");
    qvtest::child<QPushButton>(w, "BB_restore")->click();
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(w, "memoTemplate")->toPlainText(), qv::goods::originalSmsTemplate());

    qvtest::child<QComboBox>(w, "cbRetailStyle")->setCurrentIndex(4);
    qvtest::child<QLineEdit>(w, "edtWholePay")->setText(u"转账"_s);
    // The index is not the value: index 2 is saved as 3 decimals and shows as "3" when the window
    // is opened again.
    qvtest::child<QComboBox>(w, "cbAmountDec")->setCurrentIndex(2);
    qvtest::child<QCheckBox>(w, "chkProfit")->setChecked(true);
    qvtest::child<QCheckBox>(w, "chkHowSend")->setChecked(true);
    qvtest::child<QLineEdit>(w, "edtHowSend")->setText(u"配送"_s);
    qvtest::child<QPlainTextEdit>(w, "memoTemplate")->setPlainText(u"第一行\n第二行\n第三行"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_ok")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成。"_s});
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const qv::goods::RetailConfig c = qv::goods::readRetailConfig(folder());
    EXPECT_EQ(c.retail.defaultStyle, 4);
    // The wholesale style was left alone, so it stays at -1 although the retail style was saved as
    // 4.
    EXPECT_EQ(c.whole.defaultStyle, -1);
    EXPECT_EQ(c.whole.pay, u"转账"_s);
    EXPECT_EQ(c.amountDec, 3);
    EXPECT_TRUE(c.profitChk);
    EXPECT_TRUE(c.howSend.on);
    EXPECT_EQ(c.howSend.text, u"配送"_s);
    // a template over three lines comes back as one
    EXPECT_EQ(qv::goods::readSmsTemplate(folder()), u"第一行第二行第三行"_s);
    // A second window has only the files to go by, so these checks cover the way back from disk to
    // the controls.
    delete w.data();
    w = new TFRetailSetup;
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(w, "memoTemplate")->toPlainText(), u"第一行第二行第三行"_s);
    EXPECT_EQ(qvtest::child<QComboBox>(w, "cbAmountDec")->currentText(), u"3"_s);
    EXPECT_EQ(qvtest::child<QComboBox>(w, "cbRetailStyle")->currentText(), u"小票"_s);
}

TEST_F(RetailSetup, BillStylesComeFromBillStyleIniWithoutTheEmptyOnes)
{
    QByteArray ini;
    // Writes eight sections: 1 to 5 carry a name in the code page's bytes, 6 to 8 have an empty
    // Text. Five entries must remain in both lists.
    for (int i = 1; i <= 8; ++i)
        ini += "[Style" + QByteArray::number(i) + "]\r\nText=" +
               (i <= 5 ? qv::toCodePage(u"单据%1"_s.arg(i)) : QByteArray()) + "\r\n";
    writeFile(u"BillStyle.ini"_s, ini);
    w = new TFRetailSetup;
    const QStringList expected{u"单据1"_s, u"单据2"_s, u"单据3"_s, u"单据4"_s, u"单据5"_s};
    EXPECT_EQ(items(qvtest::child<QComboBox>(w, "cbRetailStyle")), expected);
    EXPECT_EQ(items(qvtest::child<QComboBox>(w, "cbWholeStyle")), expected);
}

TEST_F(RetailSetup, CloseWritesNothing)
{
    writeFile(u"retailconfig.ini"_s, "[OTHER]\r\nAmountDec=3\r\n");
    w = new TFRetailSetup;
    // Index 0 differs from the 3 in the file, so there is a real change for the close button to
    // drop.
    qvtest::child<QComboBox>(w, "cbAmountDec")->setCurrentIndex(0);
    qvtest::child<QPlainTextEdit>(w, "memoTemplate")->setPlainText(u"新模板"_s);
    w->show();
    qvtest::child<QPushButton>(w, "BB_close")->click();
    EXPECT_EQ(w->result(), QDialog::Rejected);
    // Comparing bytes also catches a rewrite that keeps the values but alters the layout.
    EXPECT_EQ(bytes(u"retailconfig.ini"_s), QByteArray("[OTHER]\r\nAmountDec=3\r\n"));
    EXPECT_EQ(bytes(u"smstemplate.txt"_s), QByteArray("<absent>"));
}

TEST_F(RetailSetup, AFailedTemplateWriteIsReportedNotSuccess)
{
    // the template's place is taken by a folder
    ASSERT_TRUE(QDir().mkpath(path(u"smstemplate.txt"_s)));
    w = new TFRetailSetup;
    w->show();
    qvtest::child<QPlainTextEdit>(w, "memoTemplate")->setPlainText(u"新模板"_s); // only what was changed is written
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_ok")->click();
    // Stops here unless there is exactly one box, since the lines below index the first.
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"无法保存设置。\n\r\n\r"_s)) << boxes->calls()[0].text.toStdString();
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
    EXPECT_FALSE(boxes->saw(u"保存完成。"_s));
    EXPECT_TRUE(w->isVisible());
    // Rejected is 0, which a QDialog also holds before it is finished. Together with the visible
    // window it means the dialog is still open.
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

// Two counters on one program folder, each with the window open: settings each
// changed both stay; the same setting changed by both: the later save is refused
// with the settings' text, writes nothing and leaves its window open as typed.
TEST_F(RetailSetup, TwoCountersKeepEachOthersSettings)
{
    writeFile(u"retailconfig.ini"_s, "[RETAIL]\r\nsend=1\r\n");
    // Clearing first makes the first text belong to this save. With no box at all, value(0) gives
    // an empty string and the comparison fails without indexing out of range.
    const auto save = [this](TFRetailSetup* x) {
        boxes->clear();
        boxes->expect();
        qvtest::child<QPushButton>(x, "BB_ok")->click();
        return boxes->texts().value(0);
    };
    {
        // Both windows must be open before either saves, so that the second one saves from values
        // read before the first one's change.
        std::unique_ptr<TFRetailSetup> a(new TFRetailSetup), b(new TFRetailSetup);
        qvtest::child<QLineEdit>(a.get(), "edtRetailSend")->setText(u"快递"_s);
        qvtest::child<QLineEdit>(b.get(), "edtWholePay")->setText(u"转账"_s);
        qvtest::child<QPlainTextEdit>(b.get(), "memoTemplate")->setPlainText(u"乙的模板"_s);
        EXPECT_EQ(save(a.get()), u"保存完成。"_s);
        EXPECT_EQ(save(b.get()), u"保存完成。"_s);
        const auto c = qv::goods::readRetailConfig(folder());
        // The second window still showed the old send text when it saved, so this fails if it
        // writes back fields its user did not touch.
        EXPECT_EQ(c.retail.send, u"快递"_s);
        EXPECT_EQ(c.whole.pay, u"转账"_s);
        EXPECT_EQ(qv::goods::readSmsTemplate(folder()), u"乙的模板"_s);
    }
    const struct {
        const char* what;
        std::function<void(TFRetailSetup*, const QString&)> type;
    } same[] = {
        {"a key", [](TFRetailSetup* x, const QString& v) { qvtest::child<QLineEdit>(x, "edtRetailSend")->setText(v); }},
        {"the template",
         [](TFRetailSetup* x, const QString& v) { qvtest::child<QPlainTextEdit>(x, "memoTemplate")->setPlainText(v); }},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(c.what);
        // Each round opens a new pair, which starts from what the previous round left in the
        // files.
        std::unique_ptr<TFRetailSetup> a(new TFRetailSetup), b(new TFRetailSetup);
        b->show();
        c.type(a.get(), u"甲改的"_s);
        c.type(b.get(), u"乙改的"_s);
        EXPECT_EQ(save(a.get()), u"保存完成。"_s);
        // Taken between the two saves, so that anything the refused save writes shows up as a
        // difference.
        const QByteArray ini = bytes(u"retailconfig.ini"_s), sms = bytes(u"smstemplate.txt"_s);
        EXPECT_EQ(save(b.get()), qv::goods::kStaleRetailText);
        EXPECT_EQ(bytes(u"retailconfig.ini"_s), ini);
        EXPECT_EQ(bytes(u"smstemplate.txt"_s), sms);
        EXPECT_TRUE(b->isVisible());
        EXPECT_NE(b->result(), QDialog::Accepted);
        // Only the field typed in this round can match. In the second round the send field holds
        // the first counter's text from round one, so the template must be the one that matches.
        EXPECT_TRUE(qvtest::child<QLineEdit>(b.get(), "edtRetailSend")->text() == u"乙改的"_s ||
                    qvtest::child<QPlainTextEdit>(b.get(), "memoTemplate")->toPlainText() == u"乙改的"_s);
    }
}

TEST_F(RetailSetup, WalkInCustomerByItsId)
{
    qv::db::run(dm->ADOConn(), u"insert into S_CustomInfo (CustomId, CustomName) values (17, '散客甲')"_s);
    struct Case {
        const char* what;
        QString id;
        QString name;
    };
    // The known id comes first, so the next case must also clear a name already shown. The last id
    // would match customer 17 if it were pasted into the SQL as text, and has to find nobody.
    const Case cases[] = {
        {"known", u"17"_s, u"散客甲"_s},
        {"gone", u"18"_s, QString()},
        {"empty", QString(), QString()},
        {"quote", u"17' or '1'='1"_s, QString()},
    };
    w = new TFRetailSetup;
    for (const Case& c : cases) {
        QMetaObject::invokeMethod(w, "SetCustomId", Q_ARG(QString, c.id));
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtCustomName")->text(), c.name) << c.what;
    }
    // the setting opens the customer picker on the current id and takes its pick
    int located = -1;
    // Stands in for the customer list: it records the id it was asked to locate and picks customer
    // 17, giving only the id. Starting from -1, a value of 17 proves that the picker was opened on
    // the current customer.
    qv::registerOpener<qv::OpenCustomerList>([&located](QWidget* parent, const qv::OpenCustomerList& o) {
        EXPECT_TRUE(qobject_cast<TFRetailSetup*>(parent));
        located = o.locate;
        qv::OpenCustomerList::Result r;
        r.picked = qv::PickedCustomer{.customId = 17};
        return r;
    });
    // The old window goes first, as the default customer is read from the file when a window
    // opens, and its name is then looked up by id.
    delete w.data();
    writeFile(u"retailconfig.ini"_s, "[OTHER]\r\nDefaultCustom=17\r\n");
    w = new TFRetailSetup;
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtCustomName")->text(), u"散客甲"_s);
    w->SetCustomId(QString());
    w->SetCustomId(u"17"_s);
    qvtest::child<QPushButton>(w, "SB_custom")->click();
    EXPECT_EQ(located, 17);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtCustomId")->text(), u"17"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtCustomName")->text(), u"散客甲"_s);
}

} // namespace
