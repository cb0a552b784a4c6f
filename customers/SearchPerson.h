#pragma once
// The customer list "查询客户信息", also the customer picker of other windows: a
// query panel, the directory tree with counts, the customer grid and a bar of
// counters and buttons. Openers preset it with a CustomerFilter (never SQL text),
// show it modally through the typed opening qv::OpenCustomerList, and get the
// customer chosen by a double click back as its result (picker modes).
#include "CustomerQuery.h"
#include "GridKit.h"
#include "Openings.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
namespace qv {
struct ChangeBatch;
}

// A date picker with a tick box: its date counts only while ticked.
class TDatePicker : public QWidget {
    Q_OBJECT
public:
    TDatePicker(QWidget* parent, const char* objectName);
    bool isChecked() const;
    void setChecked(bool on);
    QDate date() const;
    void setDate(const QDate& d);

private:
    // the controls, found by their object names from outside
    QCheckBox* check = nullptr;
    QDateEdit* edit = nullptr;
};

class TFSearchPerson : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchPerson(QWidget* owner = nullptr);
    // Opened on the customers of a filter (a counter's period, one mobile number):
    // the list's first statement is that filter's, the current statement stays every
    // customer, as presetFilter leaves it.
    TFSearchPerson(QWidget* owner, const qv::customers::CustomerFilter& preset);
    ~TFSearchPerson() override;

    // ---- picker state of the module, the same for every list window ----
    static void setBookFlag(bool aBookFlag);
    static void setPrintCover(bool isPrintCover);
    static void setGroupEmailFlag(bool isGroupSendEmail);
    static void setAddCustomId(int iId);
    static void setGMoveNodeID(int aNodeId);
    // The filter of the last query by user fields (TFSearchField), kept for the program run.
    static void setFieldFilter(const qv::customers::CustomerFilter& f);
    static void setRecValue(const QString& sRecIncall, const QString& sRecFromto, const QString& sAutoLoad);
    static bool bookFlag();
    static bool printCover();
    static bool groupEmailFlag();
    static int addCustomId();
    static int gMoveNodeId();
    static qv::customers::CustomerFilter fieldFilter();
    static QString recIncall();
    static QString recFromto();
    static QString recAutoLoad();
    // The directory clicked last in any list window (-1: none) and its caption.
    static int selectedNodeId();
    static QString selectedNodeCaption();
    static void resetSelectedNode();

    // ---- operations on this window ----
    // What a double click on a row does; a picked customer closes the list.
    void setPicker(qv::OpenCustomerList::Picker p) { m_picker = p; }
    std::optional<qv::PickedCustomer> picked() const { return m_picked; }
    // Envelopes were queued outside the envelope picker: the caller prints them.
    bool envelopesQueued() const { return m_envelopesQueued; }
    // The incoming call this list was opened for (the screen pop of a number several
    // customers hold): its number (also the window's "incallNum"), direction and
    // recording switch. A customer picked gets the call; without one the values of
    // setRecValue count.
    void setIncomingCall(const QString& number, const QString& fromTo, const QString& autoLoad);
    // The call was logged for a customer picked (or handed to its recording pane).
    bool incomingCallLogged() const { return m_callLogged; }
    // The list of a caller's holders (the screen pop's), opened on their filter: they
    // stay one click away ("来电客户") whatever is searched; the keyboard starts on the
    // grid and no default button runs a search, so keys typed for another window
    // before the list came up search nothing (Enter in a search box still searches).
    void keepCallers(const qv::customers::CustomerFilter& holders);
    void SetNodeChanged() { FNodeChanged = true; }
    // Looks for a phone number and a member number (either may be empty) as the
    // query panel's "电话" and "会员卡号"; nothing when both are empty.
    void searchNumbers(const QString& phone, const QString& customNo);
    bool nodeChanged() const { return FNodeChanged; }
    // Moves to the customer and selects it; nothing when it is not listed.
    void MyLocateRec(const QString& sKeyID);
    // Field of the first column titled sCap; empty when none.
    QString getColNamebyCap(const QString& sCap) const;
    void Refresh_DBTree();
    // Shows the customers of a filter without changing the current statement
    // (openers: customers registered today, one mobile number ...).
    void presetFilter(const qv::customers::CustomerFilter& f);
    // Reads the query panel.
    qv::customers::CustomerCriteria criteria() const;
    const qv::customers::CustomerFilter& currentFilter() const { return m_current; }
    int threshold() const { return m_threshold; }
    // Applies the default sort of the data module (defaultsort.ini).
    void applyDefaultSort();
    // "自定义字段": the query by user fields over the panel's criteria; its rows are
    // shown without the default sort and without changing the current filter.
    void userFieldQuery();
    // "显示/隐藏列(&H)" and "设置默认排序列" (ColumnSetup.cpp).
    void showHideColumns();
    void defaultSortColumns();
    // Hides the columns titled in the list and shows the others ("序号" always).
    void applyHiddenTitles(const QStringList& titles);
    // The grid's column titles in their shown order, "序号" left out.
    QStringList shownOrderTitles() const;
    // Fields of the columns the user's rights keep out of sight and out of exports.
    QStringList forbiddenFields() const;
    // "导出(&E)" after its save dialog: the filter's extension added to a name without
    // "." (filter: its place among the dialog's five, -1 none), an existing file
    // replaced only after "该文件已经存在，覆盖吗？", then the kind by extension (.xls
    // and .xlsx ask quick or slow). Every listed customer is written, under a progress
    // box that can cancel; false when stopped, cancelled or failed (failures shown).
    bool exportTo(const QString& path, int filter = -1);
    // The slow Excel export: every grid column in grid order, hidden ones included,
    // with the memo option the customer's sales and contact text before the memo.
    bool slowExport(const QString& path, bool memo);
    // "导出手机号码" after its save dialog (".txt" added to a name without "." when
    // addTxt); false when stopped or failed.
    bool exportMobilesTo(const QString& path, bool addTxt = true);
    // Enables the grid menu's items as the rows, the mode, the rights and the
    // windows of this program allow (run whenever the menu opens).
    void updateMenu();

    qv::grid::GridView* grid() const;
    qv::grid::SqlPageModel* model() const;

public slots:
    void BQueryClick();
    void BClearClick();
    void treeClicked(QTreeWidgetItem* item);
    void countAllClick();
    void quickFilter(qv::customers::QuickFilter q);
    void selectAllClick();
    void rowDoubleClicked(int row);
    void editCurrent();
    // "拨打客户电话(F1)": the dialing window on the current customer (SearchPersonDial.cpp)
    void dialCurrent();
    void BB_coverClick();
    void BB_exportClick();
    void BB_printClick();
    void BB_smsClick();
    // the grid menu's actions (SearchPersonActions.cpp)
    void addClick();
    void deleteClick();
    void moveClick();
    void groupSmsClick();
    void autoDialClick();
    void splitClick();
    void exportMobileClick();
    void uploadWifiClick();
    void daysChanged();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

private:
    TFSearchPerson(QWidget* owner, const qv::customers::CustomerFilter* preset);
    void buildUi();
    void buildTree();
    void refreshCounts();
    void customersChanged(const qv::ChangeBatch& b);
    void recountLabels(bool expiredToo);
    void loadList(const qv::customers::CustomerFilter& f, bool makeCurrent, bool reportFailure,
                  bool defaultSort = true);
    void applyUserCaptions();
    void applyRights();
    QList<int> chosenCustomIds() const;
    // The query panel's text boxes.
    QList<QLineEdit*> searchBoxes() const;
    // Selects the current row when none is selected (the actions on chosen rows).
    void selectCurrentWhenNone();
    // The name with the extension added and the overwrite question; empty: stop.
    QString confirmedPath(const QString& path, const QString& extension);
    qv::grid::RowStyle rowStyle(const qv::grid::Row& r) const;

    qv::customers::DirectoryTree m_tree;
    qv::customers::CustomerFilter m_current;
    qv::customers::CustomerFilter m_loaded;
    bool m_hasLoaded = false;
    int m_threshold = 0;
    bool m_layoutChanged = false;
    bool FNodeChanged = false;
    bool m_closing = false;
    int m_result = QDialog::Rejected;
    qv::OpenCustomerList::Picker m_picker = qv::OpenCustomerList::Picker::None;
    std::optional<qv::customers::CustomerFilter> m_callers; // a call's list: the caller's holders
    std::optional<qv::PickedCustomer> m_picked;
    bool m_envelopesQueued = false;
    struct IncomingCall {
        QString number, fromTo, autoLoad;
    };
    std::optional<IncomingCall> m_call;
    bool m_callLogged = false;

    // The controls (SearchPerson_p.h), found by their object names from outside.
    struct Controls;
    std::unique_ptr<Controls> d;
};

// The list opened by the main window and most openers; cleared when it is destroyed.
extern QPointer<TFSearchPerson> FSearchPerson;
