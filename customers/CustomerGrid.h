#pragma once
// What the customer list (TFSearchPerson) and the customer maintenance window
// (TFManPerson) share around their customer grid: the 56 columns, the layout file
// GLCustomInfo.ini, the default sort, the user-field captions, the columns the
// right L14 keeps out of sight and out of exports, the directory tree widget, the
// shown texts of "序号" and "其它目录", and the export with its progress box.
#include "CustomerQuery.h"
#include "GridKit.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QWidget;

namespace qv::customers {

// Where "归属业务员" stands: before "邮政编码" in the customer list, after it in
// the maintenance window.
enum class SalesmanColumn { BeforePostCode, AfterPostCode };
QList<qv::grid::Column> customerGridColumns(SalesmanColumn salesman = SalesmanColumn::BeforePostCode);

// The saved layout of both windows: GLCustomInfo.ini, section Sec_qvt, in the program folder.
QString customerLayoutFile();
QString customerLayoutSection();
// Every column visible, then the saved layout, when the file exists.
void restoreCustomerLayout(qv::grid::GridView& grid);
// False when the file could not be written.
bool saveCustomerLayout(const qv::grid::GridView& grid);

// An edited grid of customers (the batch windows) follows the customers saved
// elsewhere: the listed customers a notice names are read again in place; when
// customers joined, left or moved in the list, the list is read again keeping the
// current customer. While a cell holds typed text nothing is read: the list is read
// again once the grid has taken the cell. Pending cells stay on their customers.
void followSavedCustomers(qv::grid::GridView& grid, const QSet<qint64>& customIds);

// The data module's default sort (defaultsort.ini); fields the grid does not know are dropped.
void applyDefaultCustomerSort(qv::grid::SqlPageModel& model);

// Captions of the user fields from S_MyField; a field with IsShow false is hidden,
// one with IsShow true is shown when showToo.
void applyUserFieldCaptions(qv::grid::GridView& grid, bool showToo);

// Fields of the columns captioned "联系电话" and "手机号码" when the user lacks L14, else none.
QStringList phoneFieldsRefused(const qv::grid::SqlPageModel& model);
// Hides them (after any layout or caption was applied).
void hideRefusedPhoneColumns(qv::grid::GridView& grid);

// "序号" as two blanks and the row number; "其它目录" as the names of its directories.
void showCustomerTexts(qv::grid::SqlPageModel& model, const DirectoryTree* tree);

// Hides the columns titled in the list and shows the others ("序号" always).
void applyHiddenColumnTitles(qv::grid::GridView& grid, const QStringList& titles);
// "显示/隐藏列(&H)": the column chooser (TFShowHideCol) on the grid's titles in
// their shown order; true when confirmed and applied.
bool chooseShownColumns(QWidget* owner, qv::grid::GridView& grid);

// The not-contacted controls of both windows' bottom bars: "绿色标识为超过" (LB_green1),
// the box of days (E_days, at most 3 digits) and the count label (LB_green2), green.
struct NotContactedControls {
    QLabel* LB_green1 = nullptr;
    QLineEdit* E_days = nullptr;
    QLabel* LB_green2 = nullptr;
};
NotContactedControls addNotContactedControls(QWidget* bar, QBoxLayout* layout);
// The stored threshold shown in the box without a change signal; 0 when unreadable (logged).
int showStoredThreshold(QLineEdit* days);
// The box's value after a change: a whole number is stored and returned; any other
// text gives "请填写数值。", the focus back in the box and nothing, the stored value kept.
std::optional<int> storeTypedThreshold(QWidget* owner, QLineEdit* days);

// Fills a tree widget from the directories: each item's UserRole is its ClassId.
void fillDirectoryWidget(QTreeWidget* widget, const DirectoryTree& tree);
// Reads the tree with the sort of DIRSETUP.ini; an empty tree when it cannot be read.
DirectoryTree readDirectoryTree();

// Exports the columns' rows to the file (kind by extension) under a progress box
// that can cancel; false when cancelled or failed (the failure is reported).
bool exportCustomerRows(QWidget* owner, const qv::grid::SqlPageModel& model, const QList<qv::grid::Column>& columns,
                        const QString& path);

} // namespace qv::customers
