#pragma once
// The lower lists of the customer editor (contact records, special reminders,
// memos, sale lines, other contacts of the same company) with their buttons, and
// the editor's actions that open the windows of other subsystems: SMS, sales,
// calls, dialing, express waybill, member card, chat and web links, the photo.
//
// The editor creates one and calls openLists after opening or saving a customer
// and closeLists for a new record. Windows of other subsystems are opened through
// the opener registry; a button whose window has no opener stays disabled with
// the tooltip "尚未提供".
#include "TopmostPause.h"
#include "WindowOpeners.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TFEditPerson;
namespace qv::customers {
struct SideQuery;
}

namespace qv::grid {
class GridView;
}

class TEditPersonSideLists : public QObject {
    Q_OBJECT
public:
    explicit TEditPersonSideLists(TFEditPerson* editor);

    // Adds the five pages to the lower page control, shown the current one; a page's
    // list and buttons are made when it is first shown (a page not made yet counts
    // its list's rows for its caption).
    void buildPages(QTabWidget* pgcOther, int shown);
    // Wires the button column and the clickable labels of the first upper page.
    void wireActions();
    // Wires what an upper page holds when the editor makes it: the chat label
    // ("其它信息"), the photo and its preview ("客户备注"), the user fields' links
    // ("自定义字段"), the member-card buttons ("会员信息").
    void wireUpperPage(int index);

    // Opens every list for the customer shown (after EditState and each save).
    void openLists();
    // Closes every list (a new record not saved yet).
    void closeLists();
    // Re-reads the open lists of contact records, special reminders and memos after
    // change notices, each keeping its current record (else the row at its place).
    void recordsChanged();
    // Re-reads the open sale lines (and the goods names offered beside them) after a
    // sale or goods notice, keeping the current line and the search typed; the sales
    // button counts again.
    void salesChanged();
    // Re-reads the open same-company list after a customer notice, keeping its current
    // customer.
    void customersChanged();
    // Re-reads the same-company list with the record's name and company.
    void refreshSameCompany();
    // "销售登记(F9)", also the F9 key.
    void saleAppend();
    // The contact records can be looked at, not added, changed or deleted.
    void lockContactRecords();

    qv::grid::GridView* DBG_slave = nullptr;
    qv::grid::GridView* DBG_notice = nullptr;
    qv::grid::GridView* DBG_remark = nullptr;
    qv::grid::GridView* DBG_saleList = nullptr;
    qv::grid::GridView* DBG_same = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class History { Contact, Notice, Remark };
    static constexpr int kPages = 5;
    static constexpr int kSalePage = 3;
    static constexpr int kSamePage = 4;
    // Makes a page's list and buttons, the first time it is shown.
    void buildPage(int index);
    void historyPage(History kind, QWidget* page);
    void salePage(QWidget* page);
    void samePage(QWidget* page);
    void openPage(int index);
    void closePage(int index);
    qv::customers::SideQuery historyQuery(History kind) const;
    qv::grid::GridView* gridOf(History kind) const;
    qv::grid::GridView* gridOfPage(int index) const;
    void openHistory(History kind);
    void updateCaptions();
    void addHistory(History kind);
    void editHistory(History kind);
    void deleteHistory(History kind);
    void searchSales();
    void addSameContact();
    void editSameContact();
    void deleteSameContacts();
    // Opens a window of another subsystem owned by the editor, modally; afterOk runs
    // when it has closed (its data is read again). A stay-on-top editor leaves the
    // topmost layer around it as topmost says (nothing: the editor's layer is not
    // touched).
    template <class Open>
    void openChild(const Open& open, const std::function<void()>& afterOk,
                   std::optional<qv::ui::TopmostAfter> topmost = qv::ui::TopmostAfter::Back)
    {
        runChild([this, &open] { qv::openWindow(open, ownerOfChildren()); }, afterOk, topmost);
    }
    void runChild(const std::function<void()>& open, const std::function<void()>& afterOk,
                  std::optional<qv::ui::TopmostAfter> topmost);
    QWidget* ownerOfChildren() const;
    void openLink(const std::optional<QUrl>& url, qv::ui::TopmostAfter topmost);
    bool needsStoredRecord(bool unsavedToo);
    void reloadRecordDates();
    void showSaleSummary();
    void showSaleCount();
    void refillGoodsNames();
    void showPhoto();
    // The customer-type box read again, the type shown kept while it exists.
    void refillCustomerTypes();
    // A click on "联系电话" (desk) or "手机": the number dialed through the phone app.
    void dialThroughPhoneApp(bool desk);

    TFEditPerson* m_editor;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_history[3][3] = {}; // add, change, delete of each history list
    bool m_contactsLocked = false;
    QPushButton* BB_addSame = nullptr;
    QPushButton* BB_editSame = nullptr;
    QPushButton* BB_delSame = nullptr;
    QPushButton* BB_goodsSearch = nullptr;
    QComboBox* CB_goodsName = nullptr;
    QLineEdit* E_goodsNo = nullptr;
    QLabel* imgPhoto = nullptr;
    QLabel* lblPhotoNote = nullptr;
    QWidget* m_pages[kPages] = {};
    bool m_built[kPages] = {};
    int m_rows[kPages] = {}; // the rows of the lists of pages not made yet
    bool m_listsOpen = false;
    bool m_companyEdited = false;
};
