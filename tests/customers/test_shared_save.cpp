// Two counters on one database file (two connections of the program, as two copies
// on a shared file or two desktop logins) saving the same customer: changes to
// different columns both stay; a change to a column the other counter changed
// meanwhile is refused, writes nothing, and the editor keeps its edits.
#include "TopLevels.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "LoadedRow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;
using qv::customers::CustomerRecord;

namespace {

// Lets two connections to one database file load, change and save the same customer, first through
// the record functions and then through the editor window. A loaded record remembers the values it
// was read with, and a save compares just the columns it changes with what is stored now. The
// order in the tests is therefore essential: both sides load before either saves, or there is no
// conflict to find. SetUp stores one customer through the first connection and keeps its id.
class SharedSaveTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"counterB"_s, dm->databaseFile(), &error)) << error.toStdString();
        QSqlDatabase b = QSqlDatabase::database(u"counterB"_s, false);
        ASSERT_TRUE(qv::db::setupConnection(b, &error)) << error.toStdString();
        CustomerRecord r;
        r.nodeId = 1;
        r.customName = u"客户一"_s;
        r.customCompany = u"老公司"_s;
        r.mobileNo = u"13900000001"_s;
        r.curDate = QDateTime(QDate(2020, 1, 2), QTime(0, 0));
        r.alarmDate = r.curDate;
        qv::customers::saveCustomer(db(), r);
        // Saving a new record fills in its customId, by which the tests load it from either
        // connection.
        id = r.customId;
    }
    void TearDown() override
    {
        // Editors left open are removed while the connections they may use still exist.
        qvtest::deleteTopLevels<TFEditPerson>();
        // Closed first, then removed by name. Qt warns when a connection is removed while a handle
        // to it lives, so the handle here is a temporary that ends with its statement.
        QSqlDatabase::database(u"counterB"_s, false).close();
        QSqlDatabase::removeDatabase(u"counterB"_s);
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // The false keeps the lookup from opening the connection by itself.
    static QSqlDatabase other() { return QSqlDatabase::database(u"counterB"_s, false); }
    // Reads the row anew at each call, so it shows what is in the database and not what a test's
    // record holds.
    CustomerRecord stored() const { return qv::customers::loadCustomer(db(), id); }

    int id = -1;
};

// One case: what the first and the second counter change, and whether the second save must be
// refused. Plain function pointers suffice because the lambdas capture nothing.
struct Edit {
    const char* what;
    void (*a)(CustomerRecord&);
    void (*b)(CustomerRecord&);
    bool secondRefused;
};

// The cases run one after the other on the same customer, so a later one starts from what an
// earlier one stored. That is why both records are loaded again in each round.
TEST_F(SharedSaveTest, TwoCountersSavingOneCustomer)
{
    const Edit cases[] = {
        {"different columns", [](CustomerRecord& r) { r.mobileNo = u"13911112222"_s; },
         [](CustomerRecord& r) { r.customCompany = u"新公司"_s; }, false},
        {"the same column", [](CustomerRecord& r) { r.mobileNo = u"13955556666"_s; },
         [](CustomerRecord& r) { r.mobileNo = u"13933334444"_s; }, true},
        {"the same column, one of them emptied", [](CustomerRecord& r) { r.customCompany.clear(); },
         [](CustomerRecord& r) { r.customCompany = u"另一公司"_s; }, true},
        {"a directory and a date", [](CustomerRecord& r) { r.nodeId = 2; },
         [](CustomerRecord& r) { r.endDate = QDateTime(QDate(2027, 1, 1), QTime(0, 0)); }, false},
    };
    for (const Edit& c : cases) {
        SCOPED_TRACE(c.what);
        // both counters open the customer as it is now
        CustomerRecord a = qv::customers::loadCustomer(db(), id);
        CustomerRecord b = qv::customers::loadCustomer(other(), id);
        // Kept from before the edits, as the base on which the expected merge is built.
        const CustomerRecord before = a;
        c.a(a);
        c.b(b);
        qv::customers::saveCustomer(db(), a);
        if (c.secondRefused) {
            try {
                // The failure below is reached only if this save does not throw.
                qv::customers::saveCustomer(other(), b);
                ADD_FAILURE() << "the second save was not refused";
            } catch (const qv::db::DbError& e) {
                EXPECT_EQ(e.text(), qv::customers::kStaleCustomerText);
            }
            // nothing of the refused save was written: the first change stays whole
            const CustomerRecord now = stored();
            EXPECT_EQ(now.mobileNo, a.mobileNo);
            EXPECT_EQ(now.customCompany, a.customCompany);
            // reopened, the second counter's save goes through
            CustomerRecord again = qv::customers::loadCustomer(other(), id);
            // A fresh load takes the first counter's value as its starting point, so the same edit
            // is now a knowing change and replaces it.
            c.b(again);
            qv::customers::saveCustomer(other(), again);
            EXPECT_EQ(stored().mobileNo, again.mobileNo);
            EXPECT_EQ(stored().customCompany, again.customCompany);
        } else {
            qv::customers::saveCustomer(other(), b);
            // Both edits applied to the common starting point give the expected row: with
            // different columns, neither save may put an old value back over the other's.
            CustomerRecord both = before;
            c.a(both);
            c.b(both);
            const CustomerRecord now = stored();
            EXPECT_EQ(now.mobileNo, both.mobileNo);
            EXPECT_EQ(now.customCompany, both.customCompany);
            EXPECT_EQ(now.nodeId, both.nodeId);
            EXPECT_EQ(now.endDate, both.endDate);
        }
    }
}

TEST_F(SharedSaveTest, ASaveWithoutChangesWritesNothingAndASecondSaveBuildsOnTheFirst)
{
    CustomerRecord a = qv::customers::loadCustomer(db(), id);
    CustomerRecord b = qv::customers::loadCustomer(other(), id);
    b.customCompany = u"新公司"_s;
    qv::customers::saveCustomer(other(), b);
    // Record a still holds the old company. Writing whole rows would bring 老公司 back; as no column
    // of a differs from its loaded value, nothing is written.
    qv::customers::saveCustomer(db(), a); // nothing changed here: the other change stays
    EXPECT_EQ(stored().customCompany, u"新公司"_s);
    // the saved record knows what it wrote: a further change of the same column goes through
    b.customCompany = u"第三公司"_s;
    qv::customers::saveCustomer(other(), b);
    EXPECT_EQ(stored().customCompany, u"第三公司"_s);
}

// A save to a customer deleted in the meantime must throw, both with a changed column and without
// one. The second case matters because a save with nothing to write could otherwise pass as a
// success.
TEST_F(SharedSaveTest, ADeletedCustomerIsReported)
{
    CustomerRecord a = qv::customers::loadCustomer(db(), id);
    qv::db::run(other(), u"delete from S_CustomInfo where CustomId = ?"_s, {id});
    a.mobileNo = u"13911112222"_s;
    EXPECT_THROW(qv::customers::saveCustomer(db(), a), qv::db::DbError);
    // Loading the deleted customer yields a record without changes; with the id put back it stands
    // for an untouched record.
    CustomerRecord unchanged = qv::customers::loadCustomer(db(), id);
    unchanged.customId = id; // as if loaded before the delete
    EXPECT_THROW(qv::customers::saveCustomer(db(), unchanged), qv::db::DbError);
}

// Works one level below the customer record. A column is given as its name, the value it was
// loaded with and the value to write, and the result tells written, unchanged, stale and gone
// apart.
TEST_F(SharedSaveTest, UpdateOfALoadedRowChecksOnlyTheChangedColumns)
{
    using qv::db::LoadedColumn;
    using qv::db::LoadedRowUpdate;
    // Sets a known start: an age that is NULL and a fee of 2.5.
    qv::db::run(db(), u"update S_CustomInfo set CustomAge = null, fee = 2.5 where CustomId = ?"_s, {id});
    const auto update = [&](const QList<LoadedColumn>& cols) {
        return qv::db::updateLoadedRow(db(), u"S_CustomInfo"_s, u"CustomId"_s, id, cols);
    };
    // a NULL that is still NULL, a whole number read back as another integer type
    EXPECT_EQ(update({{u"CustomAge"_s, QVariant(), u"30"_s}, {u"nodeId"_s, qlonglong(1), 1}}),
              LoadedRowUpdate::Written);
    // Loaded and new values are equal, so there is no column to write.
    EXPECT_EQ(update({{u"CustomAge"_s, u"30"_s, u"30"_s}, {u"fee"_s, 2.5, 2.5}}), LoadedRowUpdate::Unchanged);
    // The age was loaded as NULL but has been 30 since the first update, so the change is refused.
    EXPECT_EQ(update({{u"CustomAge"_s, QVariant(), u"31"_s}}), LoadedRowUpdate::Stale);
    // The fee alone would pass, but the age was not loaded as 29. One stale column refuses the
    // whole update, so the fee must stay 2.5.
    EXPECT_EQ(update({{u"fee"_s, 2.5, 3.0}, {u"CustomAge"_s, u"29"_s, u"31"_s}}), LoadedRowUpdate::Stale);
    // Joining with || gives NULL in SQLite if either side is NULL, so this one comparison also
    // shows that both columns hold a value.
    EXPECT_EQ(qv::db::scalar(db(), u"select fee || '/' || CustomAge from S_CustomInfo where CustomId = ?"_s, {id})
                  .toString(),
              u"2.5/30"_s);
    EXPECT_EQ(qv::db::updateLoadedRow(db(), u"S_CustomInfo"_s, u"CustomId"_s, 9999,
                                      {{u"fee"_s, 2.5, 3.0}}),
              LoadedRowUpdate::Gone);
}

// The editor on this counter, the other counter saving in between.
class SharedEditorTest : public SharedSaveTest {
protected:
    // Opens the editor on the stored customer. What it loads here is what its later save is
    // compared with, so the other counter's change must come after this call.
    QPointer<TFEditPerson> openEditor()
    {
        QPointer<TFEditPerson> w = new TFEditPerson;
        FEditPerson = w;
        w->EditState(QString::number(id));
        w->show();
        return w;
    }
    // Replaces a field's text as a user would. A key event is sent because setText() does not emit
    // textEdited; with the old text selected, the event's text takes its place in one step.
    static void type(QWidget* w, const char* name, const QString& text)
    {
        auto* e = qvtest::child<QLineEdit>(w, name);
        ASSERT_TRUE(e);
        e->setFocus();
        e->selectAll();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(e, &key);
    }
    // Loads and saves in one go on the second connection, so this save cannot be stale itself and
    // the conflict falls to the editor.
    void otherCounterSaves(void (*edit)(CustomerRecord&))
    {
        CustomerRecord b = qv::customers::loadCustomer(other(), id);
        edit(b);
        qv::customers::saveCustomer(other(), b);
    }
};

// The editor still shows the old company when it saves the mobile number. Both changes must be in
// the row afterwards.
TEST_F(SharedEditorTest, ChangesOfDifferentColumnsBothStay)
{
    auto w = openEditor();
    otherCounterSaves([](CustomerRecord& r) { r.customCompany = u"新公司"_s; });
    type(w, "DBE_mobilenum", u"13911112222"_s);
    boxes->expect(); // 保存完成！
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(stored().mobileNo, u"13911112222"_s);
    EXPECT_EQ(stored().customCompany, u"新公司"_s);
}

// One of the two edited fields conflicts. The save is refused as a whole, the window keeps both
// edits, trying again gives the same refusal, and only reopening gets the change through.
TEST_F(SharedEditorTest, AColumnTheOtherCounterChangedIsRefusedAndTheEditsStay)
{
    auto w = openEditor();
    otherCounterSaves([](CustomerRecord& r) { r.mobileNo = u"13933334444"_s; });
    type(w, "DBE_mobilenum", u"13911112222"_s);
    type(w, "DBE_company", u"我的公司"_s);
    boxes->expect(); // the error box
    qvtest::child<QPushButton>(w, "BB_save")->click();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->texts().value(0),
              u"无法保存人员信息。\n\r\n\r该客户资料已被其他用户修改，请重新打开后再修改。"_s);
    // the other counter's change stays, nothing of this save was written
    EXPECT_EQ(stored().mobileNo, u"13933334444"_s);
    // Nobody else changed the company, yet it is not written either, since it belonged to the
    // refused save.
    EXPECT_EQ(stored().customCompany, u"老公司"_s);
    // the window is still open with the user's edits
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBE_mobilenum")->text(), u"13911112222"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBE_company")->text(), u"我的公司"_s);
    // Runs only when a picture folder is set. The box is shown without being executed, so the test
    // does not block, and its image is painted into the middle of the editor's.
    if (const QString dir = qEnvironmentVariable("QUORVIA_GRAB_DIR"); !dir.isEmpty()) {
        // the box as the user sees it, over the editor
        QMessageBox box(QMessageBox::Critical, boxes->calls().front().caption, boxes->calls().front().text,
                        QMessageBox::Ok, w);
        box.show();
        QImage shot = w->grab().toImage();
        const QImage b = box.grab().toImage();
        QPainter p(&shot);
        p.drawImage((shot.width() - b.width()) / 2, (shot.height() - b.height()) / 2, b);
        p.end();
        shot.save(dir + u"/refused-save-over-editor.png"_s);
    }
    // saving again without reopening is refused again
    boxes->clear();
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    // The refusal must not have refreshed the remembered values, or this second try would
    // overwrite the other counter's number unseen.
    EXPECT_TRUE(boxes->texts().value(0).endsWith(qv::customers::kStaleCustomerText));
    delete w.data();

    // reopened, the same change goes through
    auto again = openEditor();
    // The new editor starts from the other counter's number, so the user sees it before replacing
    // it.
    EXPECT_EQ(qvtest::child<QLineEdit>(again, "DBE_mobilenum")->text(), u"13933334444"_s);
    type(again, "DBE_mobilenum", u"13911112222"_s);
    boxes->clear();
    boxes->expect();
    qvtest::child<QPushButton>(again, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(stored().mobileNo, u"13911112222"_s);
}

} // namespace
