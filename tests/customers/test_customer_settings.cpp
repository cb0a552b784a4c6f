// The customer settings windows: customer types, the user fields and the default area.
#include "CustomerOpeners.h"
#include "CustomerSettings.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DefaultArea.h"
#include "EditPerson.h"
#include "EditType.h"
#include "GridKit.h"
#include "ManType.h"
#include "ModalScript.h"
#include "NoticeLog.h"
#include "MyDefSetup.h"
#include "SearchPerson.h"
#include "WindowOpeners.h"
#include "XmlRecords.h"
#include "../fixtures/CustomerGenerator.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QStringDecoder>
#include <QAction>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

// Shared by the cases for customer types and user fields, and the base of the default area cases.
// Most drive a real window through its named child widgets and then check the table or file behind
// it. Message boxes are answered or expected in advance through boxes, because a box comes up in
// the middle of a click.
class CustomerSettingsTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    QByteArray bytes(const QString& file) const
    {
        QFile f(file);
        // A file that cannot be opened gives an empty array, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int addType(const QString& name)
    {
        // An id of -1 marks a type not stored yet. The save writes the new id back into the
        // object, which is what the caller gets.
        CustomerType t{-1, name, 10, {}};
        saveCustomerType(db(), t);
        return t.id;
    }
};

// ---------------------------------------------------------------- types

TEST_F(CustomerSettingsTest, DeletingSelectedTypesLeavesTheCustomersTypeText)
{
    // Two of the three types are deleted through the window. Customers keep the name of their type
    // as text, so deleting the type must not change their rows.
    const int gold = addType(u"金卡"_s);
    addType(u"银卡"_s);
    const int plain = addType(u"普通"_s);
    const int c1 = qvfixture::insertCustomer(db(), {{u"nodeId"_s, 1}, {u"customType"_s, u"金卡"_s}});
    const int c2 = qvfixture::insertCustomer(db(), {{u"nodeId"_s, 1}, {u"customType"_s, u"普通"_s}});
    // Closing may delete the window. The QPointer is then null, and the delete at the end does
    // nothing.
    QPointer<TFManType> w = new TFManType(nullptr);
    EXPECT_EQ(w->windowTitle(), u"维护客户类型"_s);
    auto* grid = w->grid();
    ASSERT_EQ(grid->model()->rowCount(), 3);
    w->show();
    qvtest::shot(w, "TFManType");
    grid->setCurrentRow(grid->model()->findRow(gold), true);
    // Adds a second row to the selection without clearing the first. The two rows are found by id,
    // with the type to be kept lying between them in the order of adding.
    grid->view()->selectionModel()->select(grid->model()->index(grid->model()->findRow(plain), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The answer is set before the click, since the question is asked and answered while click()
    // is still running.
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(w, "BB_delete")->click();
    EXPECT_EQ(boxes->calls().back().text, u"确定要删除所选记录吗？"_s);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->value(0, u"CustomType"_s).toString(), u"银卡"_s);
    const auto left = loadCustomerTypeRows(db());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().name, u"银卡"_s);
    EXPECT_EQ(qv::db::scalar(db(), u"select customType from S_CustomInfo where CustomId = ?"_s, {c1}).toString(), u"金卡"_s);
    EXPECT_EQ(qv::db::scalar(db(), u"select customType from S_CustomInfo where CustomId = ?"_s, {c2}).toString(), u"普通"_s);
    // a change while open: the result says so
    qvtest::child<QPushButton>(w, "BB_close")->click();
    // result() can be read only while the window still exists, hence the test of the pointer.
    EXPECT_EQ(w ? w->result() : QDialog::Accepted, QDialog::Accepted);
    delete w.data();
}

TEST_F(CustomerSettingsTest, TypeSavesNoticeTheirIdsAtTheCommitAndNoneOnARollback)
{
    const int gold = addType(u"金卡"_s);
    const int silver = addType(u"银卡"_s);
    // Each entry holds a label, the entity and kind expected in the notice, and an action that
    // returns the ids the notice must carry. The deletion comes last because the entry before it
    // needs the gold type to exist.
    const qvtest::NoticedSave rows[] = {
        {"saveCustomerType new", qv::Entity::CustomerType, qv::ChangeKind::Added,
         [](const QSqlDatabase& d) {
             CustomerType t{-1, u"普通"_s, 0, {}};
             saveCustomerType(d, t);
             return QList<int>{t.id};
         }},
        {"saveCustomerType changed", qv::Entity::CustomerType, qv::ChangeKind::Changed,
         [gold](const QSqlDatabase& d) {
             // Passes the type as it was loaded along with the edited copy, the form of the call
             // used for changing a stored type.
             const auto loaded = loadCustomerType(d, gold);
             CustomerType t = *loaded;
             t.fee = 25;
             saveCustomerType(d, t, loaded);
             return QList<int>{gold};
         }},
        {"deleteCustomerTypes", qv::Entity::CustomerType, qv::ChangeKind::Removed,
         [gold, silver](const QSqlDatabase& d) {
             // 98765 does not exist and is missing from the returned ids: the notice may name only
             // types that were really removed.
             deleteCustomerTypes(d, {gold, silver, 98765});
             return QList<int>{gold, silver};
         }},
    };
    for (const auto& row : rows)
        qvtest::expectNoticeAtCommitOnly(db(), row);
}

// A type saved elsewhere (the rules, as another window or counter saves) shows in
// the open list and in an open customer editor's box once the event loop turns; the
// type the list was on stays current.
TEST_F(CustomerSettingsTest, TheTypeListAndTheEditorsBoxFollowSavesMadeElsewhere)
{
    addType(u"金卡"_s);
    const int silver = addType(u"银卡"_s);
    QPointer<TFManType> w = new TFManType(nullptr);
    w->show();
    auto* grid = w->grid();
    grid->setCurrentRow(grid->model()->findRow(silver));
    QPointer<TFEditPerson> editor = new TFEditPerson;
    // Puts the editor on a new customer, so that its type box can be set without a stored row.
    editor->BB_appendClick();
    auto* box = qvtest::child<QComboBox>(editor, "DBLCB_customType");
    box->setCurrentIndex(box->findText(u"银卡"_s));
    // Reads the rows afresh on each call, so the same lambda serves before and after a reload.
    // offered() does this for the box.
    const auto names = [grid] {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->value(r, u"CustomType"_s).toString();
        return out;
    };
    const auto offered = [box] {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };

    CustomerType first{-1, u"钻石卡"_s, 50, {}};
    saveCustomerType(db(), first);
    // The open windows catch up when the event loop turns, so without this call the lists would
    // still be the old ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{u"金卡"_s, u"银卡"_s, u"钻石卡"_s}));
    // The row is looked up again after the reload: the list must still be on the same type, not
    // merely on the same row number.
    EXPECT_EQ(grid->model()->value(grid->currentRow(), u"CustomType"_s).toString(), u"银卡"_s);
    EXPECT_EQ(offered(), (QStringList{u"金卡"_s, u"银卡"_s, u"钻石卡"_s}));
    EXPECT_EQ(box->currentText(), u"银卡"_s);

    // the type the editor shows deleted elsewhere: the record keeps it as it holds it
    deleteCustomerTypes(db(), {silver});
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{u"金卡"_s, u"钻石卡"_s}));
    // The list has lost the type but the box goes on showing it. Otherwise merely having the
    // editor open would change the customer's type.
    EXPECT_EQ(box->currentText(), u"银卡"_s);
    delete editor.data();
    delete w.data();
}

TEST_F(CustomerSettingsTest, NoAnswerYesDeletesNothingAndTheWindowClosesUnchanged)
{
    addType(u"金卡"_s);
    QPointer<TFManType> w = new TFManType(nullptr);
    w->grid()->setCurrentRow(0, true);
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(w, "BB_delete")->click();
    EXPECT_EQ(loadCustomerTypeRows(db()).size(), 1);
    // -1 is neither Rejected (0) nor Accepted (1), so an untouched value shows that the window
    // never finished. The result is caught from the signal because the window may be gone after
    // the click.
    int result = -1;
    QObject::connect(w, &QDialog::finished, [&result](int r) { result = r; });
    qvtest::child<QPushButton>(w, "BB_close")->click();
    // Rejected tells the caller that nothing changed and no reload is needed.
    EXPECT_EQ(result, QDialog::Rejected);
    delete w.data();
}

TEST_F(CustomerSettingsTest, TheTypeDialogSavesOneTypeAfterAnotherAndChangesAStoredOne)
{
    QPointer<TFManType> w = new TFManType(nullptr);
    // Registered before the click below, because that click opens a modal dialog and returns only
    // when it closes. The lambda works the dialog from within.
    qvtest::whenModal<TFEditType>([this](TFEditType* e) {
        EXPECT_EQ(e->windowTitle(), u"添加会员类型"_s);
        // Two boxes are announced, one for each of the two saves in this dialog.
        boxes->expect(2);
        qvtest::child<QLineEdit>(e, "DBE_CustomType")->setText(u"金卡"_s);
        qvtest::child<QLineEdit>(e, "DBE_fee")->setText(u"12.345"_s);
        qvtest::child<QPushButton>(e, "BB_save")->click();
        EXPECT_EQ(boxes->calls().back().text, u"保存完成！"_s);
        EXPECT_TRUE(e->isVisible()) << "stays open for the next type";
        // Starts the next type with empty boxes; the first one is already stored and must not be
        // overwritten by the second save.
        qvtest::child<QPushButton>(e, "BB_add")->click();
        EXPECT_TRUE(qvtest::child<QLineEdit>(e, "DBE_CustomType")->text().isEmpty());
        qvtest::child<QLineEdit>(e, "DBE_CustomType")->setText(u"银卡"_s);
        qvtest::child<QPushButton>(e, "BB_save")->click();
        qvtest::child<QPushButton>(e, "BB_close")->click();
    });
    qvtest::child<QPushButton>(w, "BB_add")->click();
    ASSERT_EQ(w->grid()->model()->rowCount(), 2);
    const auto rows = loadCustomerTypeRows(db());
    EXPECT_EQ(rows.at(0).name, u"金卡"_s);
    // Fees are kept to two decimals: 12.345 as typed is stored as 12.35.
    EXPECT_DOUBLE_EQ(rows.at(0).fee, 12.35);
    EXPECT_EQ(rows.at(1).name, u"银卡"_s);

    // Found by id, so the test does not depend on the order of the list.
    w->grid()->setCurrentRow(w->grid()->model()->findRow(rows.at(1).id), true);
    qvtest::whenModal<TFEditType>([this](TFEditType* e) {
        EXPECT_EQ(e->windowTitle(), u"修改客户类型"_s);
        // A dialog opened for a stored type changes that one only, so the button for adding
        // another is hidden.
        EXPECT_TRUE(qvtest::child<QPushButton>(e, "BB_add")->isHidden());
        EXPECT_EQ(qvtest::child<QLineEdit>(e, "DBE_CustomType")->text(), u"银卡"_s);
        qvtest::child<QLineEdit>(e, "DBE_remark")->setText(u"O'Neil"_s);
        boxes->expect();
        qvtest::child<QPushButton>(e, "BB_save")->click();
        e->reject();
    });
    qvtest::child<QPushButton>(w, "BB_edit")->click();
    EXPECT_EQ(loadCustomerType(db(), rows.at(1).id)->remark, u"O'Neil"_s);
    // Still two types: the save changed the row instead of adding a third. The apostrophe in the
    // remark came through as typed.
    EXPECT_EQ(loadCustomerTypeRows(db()).size(), 2);
    delete w.data();
}

TEST_F(CustomerSettingsTest, ATooLongTypeNameIsRefusedAndNothingStored)
{
    // Seventeen characters are already too many for the name. The refusal must come as an
    // exception and not as a shortened name.
    CustomerType t{-1, QString(17, u'型'), 0, {}};
    EXPECT_THROW(saveCustomerType(db(), t), qv::db::DbError);
    EXPECT_TRUE(loadCustomerTypeRows(db()).isEmpty());
}

TEST_F(CustomerSettingsTest, AFeeThatIsNoNumberYetIsRefusedNeverStoredAsZero)
{
    // "-" and "." typed into the fee box of a stored type: the field named, the fee as it was
    CustomerType stored{-1, u"金卡"_s, 30, {}};
    saveCustomerType(db(), stored);
    // Both are beginnings of a number, which an input check has to let through while the user is
    // typing, so the save itself must refuse them. A plain conversion would turn them into 0.
    for (const QString& typed : {u"-"_s, u"."_s}) {
        SCOPED_TRACE(typed.toStdString());
        TFEditType e;
        ASSERT_TRUE(e.EditState(QString::number(stored.id)));
        e.show();
        auto* fee = qvtest::child<QLineEdit>(&e, "DBE_fee");
        fee->setFocus();
        // With everything selected the typed key replaces the old fee. Real key events are used
        // because setText() would bypass the input check of the box; the ASSERT after it confirms
        // that the text was accepted.
        fee->selectAll();
        QTest::keyClicks(fee, typed);
        ASSERT_EQ(fee->text(), typed);
        // Drops the boxes of the turn before, so that texts() holds only the message of this one.
        boxes->clear();
        boxes->expect();
        qvtest::child<QPushButton>(&e, "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList{u"费用不是有效的数字！"_s});
        EXPECT_DOUBLE_EQ(loadCustomerType(db(), stored.id)->fee, 30);
    }
}

// ---------------------------------------------------------------- user fields

QList<bool> shownFlags(std::initializer_list<int> shown)
{
    // Nine flags, one for each user field. The arguments are row numbers from 1 to 9: {1, 3} gives
    // true, false, true and then six times false. A number outside that range would index past the
    // list.
    QList<bool> out(9, false);
    for (int i : shown)
        out[i - 1] = true;
    return out;
}

TEST_F(CustomerSettingsTest, UserFieldSaveNeedsAnUnbrokenRunFromTheFirstRow)
{
    struct Case {
        QList<bool> shown;
        bool saves;
    };
    // The shown fields must start at the first row and have no gap. {1, 3} skips a row and {2}
    // misses the first, so both are refused; none at all and all nine are valid runs.
    const Case cases[] = {
        {shownFlags({1, 2, 3}), true},
        {shownFlags({1, 3}), false},
        {shownFlags({}), true},
        {shownFlags({2}), false},
        {shownFlags({1, 2, 3, 4, 5, 6, 7, 8, 9}), true},
    };
    for (const Case& c : cases) {
        boxes->clear();
        boxes->expect(); // the warning, or the saved box
        // In SQL || joins texts, so this puts the flag and label of each row into one string,
        // enough to see whether anything changed. It is read in each turn because the turns share
        // a database and the valid ones change it.
        const QByteArray before = qv::db::scalar(db(), u"select group_concat(IsShow || MyFieldShow) from S_MyField"_s)
                                      .toString().toUtf8();
        QPointer<TFMyDefSetup> w = new TFMyDefSetup(nullptr);
        auto* table = qvtest::child<QTableWidget>(w, "DBGE_field");
        ASSERT_EQ(table->rowCount(), 9);
        w->show();
        qvtest::shot(w, "TFMyDefSetup");
        // The first column only identifies the field; label and check mark are the parts to edit.
        EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
        int result = -1;
        QObject::connect(w, &QDialog::finished, [&result](int r) { result = r; });
        // All nine labels are changed, even in the turns to be refused, so a save that stored the
        // labels but not the flags would be noticed.
        for (int r = 0; r < 9; ++r) {
            table->item(r, 1)->setText(u"标签"_s + QString::number(r + 1));
            table->item(r, 2)->setCheckState(c.shown.at(r) ? Qt::Checked : Qt::Unchecked);
        }
        qvtest::child<QPushButton>(w, "BB_save")->click();
        const auto rows = loadUserFieldRows(db());
        if (c.saves) {
            EXPECT_EQ(boxes->calls().back().text, u"保存完成！"_s);
            EXPECT_EQ(result, QDialog::Accepted);
            // Hidden fields keep their new label too, so it is there when the field is shown
            // again.
            for (int r = 0; r < 9; ++r) {
                EXPECT_EQ(rows.at(r).shown, c.shown.at(r));
                EXPECT_EQ(rows.at(r).label, u"标签"_s + QString::number(r + 1));
            }
        } else {
            EXPECT_EQ(boxes->calls().back().text, u"请自上而下连续选择是否显示。\n\r\n\r保存出错。"_s);
            // The signal never came, so the window is still open and the user can correct the
            // check marks.
            EXPECT_EQ(result, -1) << "stays open";
            EXPECT_EQ(qv::db::scalar(db(), u"select group_concat(IsShow || MyFieldShow) from S_MyField"_s)
                          .toString().toUtf8(),
                      before);
        }
        delete w.data();
    }
}

TEST_F(CustomerSettingsTest, TheListAndTheEditorShowTheNewCaptions)
{
    auto rows = loadUserFieldRows(db());
    rows[0].label = u"会员等级"_s;
    rows[1].label = u"爱好"_s;
    // Rows 3 to 9 are hidden, which leaves fields 1 and 2 as a valid run.
    for (int r = 2; r < 9; ++r)
        rows[r].shown = false;
    saveUserFieldRows(db(), rows);
    {
        // Built after the save, so it starts with the new captions. The block ends its life before
        // the editor is made.
        TFSearchPerson list(nullptr);
        const int c1 = list.model()->columnOf(u"MyField1"_s);
        EXPECT_EQ(list.model()->headerData(c1, Qt::Horizontal).toString(), u"会员等级"_s);
        // The reverse way: from the caption the user sees back to the column name, which must
        // follow the new label as well.
        EXPECT_EQ(list.getColNamebyCap(u"爱好"_s), u"MyField2"_s);
        EXPECT_FALSE(list.grid()->isColumnVisible(list.model()->columnOf(u"MyField3"_s)));
    }
    QPointer<TFEditPerson> e = new TFEditPerson;
    EXPECT_EQ(qvtest::pagedChild<QLabel>(e, "lblMyField1")->text(), u"会员等级"_s);
    EXPECT_FALSE(qvtest::pagedChild<QLabel>(e, "lblMyField2")->isHidden());
    EXPECT_TRUE(qvtest::pagedChild<QLabel>(e, "lblMyField3")->isHidden());
    // The label and its input box are hidden together; a box left alone would have no caption.
    EXPECT_TRUE(qvtest::pagedChild<QLineEdit>(e, "DB_MyField3")->isHidden());
    delete e.data();
}

// ---------------------------------------------------------------- default area

class DefaultAreaTest : public CustomerSettingsTest {
protected:
    QString file() const { return path(u"DefaultArea.xml"_s); }
    QLineEdit* box(TFDefaultArea* w, const char* name) { return qvtest::child<QLineEdit>(w, name); }
    // In the same order as the values given to writeDefaultArea(): city, province, area code, post
    // code, address, region.
    static constexpr const char* kBoxes[] = {"edtCity", "edtProvince", "edtAreaCode", "edtPostCode", "edtAddress",
                                             "edtRegion"};
};

TEST_F(DefaultAreaTest, EmptiedBoxesWriteSixEmptyElementsAndAnUnchangedSaveOnlySaysSo)
{
    // The spaces around the city are there on purpose: the window must show it without them.
    ASSERT_TRUE(writeDefaultArea(file(), {u" 深圳 "_s, u"广东"_s, u"0755"_s, u"518000"_s, u"福田路1号"_s, u"福田"_s}));
    {
        QPointer<TFDefaultArea> w = new TFDefaultArea(nullptr);
        w->show();
        EXPECT_EQ(box(w, "edtCity")->text(), u"深圳"_s) << "stored trimmed";
        EXPECT_EQ(box(w, "edtRegion")->text(), u"福田"_s);
        qvtest::shot(w, "TFDefaultArea");
        for (const char* name : kBoxes)
            box(w, name)->clear();
        boxes->expect();
        qvtest::child<QPushButton>(w, "BB_save")->click();
        EXPECT_EQ(boxes->calls().back().text, u"保存完成。"_s);
        // A save that changed something closes the window, unlike the unchanged save further down.
        EXPECT_FALSE(w && w->isVisible());
        delete w.data();
    }
    const QByteArray written = bytes(file());
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>")) << written.constData();
    // Read back with the names of the root and the record element. Six entries are expected
    // although all the values are empty: the elements are written empty, not left out.
    const auto recs = qv::readXmlRecords(written, u"默认地区设置"_s, u"MyNode"_s, true);
    ASSERT_EQ(recs.size(), 1);
    EXPECT_EQ(recs.first().size(), 6);
    for (const QString& k : {u"城市"_s, u"省份"_s, u"区号"_s, u"邮编"_s, u"地址"_s, u"县区"_s}) {
        EXPECT_TRUE(recs.first().contains(k)) << k.toStdString();
        EXPECT_TRUE(recs.first().value(k).isEmpty());
    }
    // the elements in their order
    const QString text = QStringDecoder("GB18030").decode(written);
    // indexOf() gives -1 for a missing text, which would pass as smaller, but the loop above has
    // already shown that each element is present. GB18030 can decode the file because it extends
    // GB2312.
    EXPECT_LT(text.indexOf(u"城市"_s), text.indexOf(u"省份"_s));
    EXPECT_LT(text.indexOf(u"地址"_s), text.indexOf(u"县区"_s));

    QPointer<TFDefaultArea> again = new TFDefaultArea(nullptr);
    again->show();
    boxes->expect();
    qvtest::child<QPushButton>(again, "BB_save")->click();
    // The boxes still match the file, so nothing is written: the window says so, stays open, and
    // the file keeps its bytes.
    EXPECT_EQ(boxes->calls().back().text, u"您没有改动。"_s);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(bytes(file()), written);
    delete again.data();
}

TEST_F(DefaultAreaTest, AnotherShapeOrADamagedFileOpensWithEmptyBoxes)
{
    // In the first file another element comes before the expected record, the second has a
    // different root, and the third breaks off in the middle. Each contains a city, so a lenient
    // reader would fill the box with it.
    const QByteArray files[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><默认地区设置><Other><城市>x</城市></Other><MyNode><城市>深圳</城市></MyNode></默认地区设置>",
        "<?xml version=\"1.0\"?><root><MyNode><城市>深圳</城市></MyNode></root>",
        "<默认地区设置><MyNode><城市>深圳",
    };
    for (const QByteArray& f : files) {
        writeFile(u"DefaultArea.xml"_s, f);
        QPointer<TFDefaultArea> w = new TFDefaultArea(nullptr);
        for (const char* name : kBoxes)
            EXPECT_TRUE(box(w, name)->text().isEmpty()) << name << " " << f.constData();
        delete w.data();
    }
}

TEST_F(DefaultAreaTest, AFailedWriteIsShownAndTheOldFileStaysWhole)
{
    const QString ro = path(u"ro"_s);
    QDir().mkpath(ro);
    // A read-only file system refuses writes even to root, whom permission bits do not stop.
    // Mounting needs root, so the mount is tried only then, and the case is skipped if it fails.
    if (::geteuid() != 0 ||
        QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"mode=0700"_s, u"tmpfs"_s, ro}) != 0)
        GTEST_SKIP() << "no file system can be mounted here (needs root)";
    // Unmounts when the scope ends, even if an ASSERT leaves the test early. It is created after
    // the mount succeeded, so a skipped run has nothing to undo.
    struct Unmount {
        QString dir;
        ~Unmount() { QProcess::execute(u"umount"_s, {dir}); }
    } unmount{ro};
    const QString target = ro + u"/DefaultArea.xml"_s;
    // Written while the file system still accepts it; the remount below then makes any further
    // write fail.
    ASSERT_TRUE(writeDefaultArea(target, {u"深圳"_s, {}, {}, {}, {}, {}}));
    const QByteArray old = bytes(target);
    ASSERT_EQ(QProcess::execute(u"mount"_s, {u"-o"_s, u"remount,ro"_s, ro}), 0);

    QPointer<TFDefaultArea> w = new TFDefaultArea(nullptr);
    w->setFile(target);
    w->show();
    EXPECT_EQ(box(w, "edtCity")->text(), u"深圳"_s);
    box(w, "edtCity")->setText(u"广州"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    ASSERT_FALSE(boxes->calls().empty());
    // Only the beginning is compared, since the text after it may vary with the cause.
    EXPECT_TRUE(boxes->calls().back().text.startsWith(u"无法保存。"_s)) << boxes->calls().back().text.toStdString();
    EXPECT_TRUE(w->isVisible()) << "stays open with what was typed";
    EXPECT_EQ(bytes(target), old);
    delete w.data();
}

// ---------------------------------------------------------------- openers

TEST_F(CustomerSettingsTest, TheEditorsSettingsWindowsHaveOpeners)
{
    // Registered before the editor is built, because its button and menu action are expected to be
    // enabled for windows that have an opener.
    registerCustomerOpeners();
    for (const char16_t* name : {u"TFManType", u"TFMyDefSetup", u"TFDefaultArea"})
        EXPECT_TRUE(qv::hasOpener(QString::fromUtf16(name)));
    QPointer<TFEditPerson> e = new TFEditPerson;
    EXPECT_TRUE(qvtest::pagedChild<QPushButton>(e, "BB_myDefSetup")->isEnabled());
    EXPECT_TRUE(qvtest::child<QAction>(e, "N_setDefaultArea")->isEnabled());
    delete e.data();
    // The openers are kept outside the fixture, so they are removed here and do not carry over
    // into other tests.
    qv::clearOpeners();
}

} // namespace
