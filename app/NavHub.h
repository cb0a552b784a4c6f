#pragma once
// The navigation hub of the main window: five group buttons in the left column,
// the chosen group's functions as large pictures with captions in the centre panel,
// the side panel "相关设置" with its fixed links, and the help pane under the centre.
//
// Every function has a three-digit code (group number times 100 plus its position);
// the one dispatcher (OpenNavItem) turns a code into the window it opens. What a
// code opens, which codes a user's rights disable and which picture a code shows
// are plain tables below (qv::nav), so tests read them without a window.
#include "MakerSite.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>

class QFrame;
class QMenu;
class QTextBrowser;
class QUrl;
class QVBoxLayout;
class TFMainFrm;

namespace qv::nav {

struct NavItem {
    int code = 0;
    QString caption;
};

struct NavGroup {
    int number = 0;
    const char* button = ""; // imgbtncustom ...
    QString picture;         // theme icon of the button
    QString helpPage;        // helpcustom.html ...
    QList<NavItem> items;
};

// The five groups in the order of their buttons (group 3 is not used).
const QList<NavGroup>& groups();
const NavGroup* group(int number);

// What a function opens.
enum class Kind {
    None,       // an unknown code: nothing
    Window,     // a window through the opener registry
    CustomList, // 102: the customer list, picker modes off, envelopes after it
    SmsDownload,// 205: the SMS download, then the received SMS
    PrintCover, // 602: the envelope printing of the main window
    WebPage,    // 704..706: a page of the maker's web site
};

struct Target {
    Kind kind = Kind::None;
    QString window;       // the class opened (also for the special kinds)
    bool ownerMain = false; // owner the main window, else the application
    bool modeless = false;  // shown without modality (601, 606)
    QString page;           // WebPage: the page's file name on the maker's site
    // Window and CustomList: its typed opening (shell/Openings.h), given the owner
    std::function<void(QWidget* owner)> open{};
};

// The dispatcher's table. today is the program clock's date (the period presets);
// totalSales the number of sales on record (404 opens on all sales up to 10000).
Target targetOf(int code, const QDate& today, qint64 totalSales);

// What a user's rights disable in a group; forbidden(L) is getRightByL(L).
struct Disabled {
    bool wholeGroup = false;  // every function of the group
    QSet<int> codes;          // single functions
    bool saleCounters = false; // the three sale counters of the dashboard (L15)
};
Disabled disabledFor(int group, const std::function<bool(const QString&)>& forbidden);

// The picture of a function (an icon of the theme below) and of a group button.
QString iconName(int code);
// The free icon theme the pictures come from (Debian's papirus-icon-theme).
QString iconTheme();
// Loads a theme icon as a pixmap of the given size; null when the theme lacks it.
QPixmap themePixmap(const QString& name, int size);
// The picture's file in the theme (its 64x64 devices, places, mimetypes or
// categories, never apps); empty when the theme has none.
QString themeFile(const QString& name);

// The maker's web site and its pages (shell/MakerSite), the support account (a
// setting of the user store, with the program's default), and the QQ client's
// message link.
using qv::makerSite;
using qv::makerPage;
QString supportAccount();
QUrl supportChatLink();

// Opening a web page with the wait cursor (qv::openInBrowser); whether it opened.
bool openUrl(const QUrl& url);

// The help-pane setting hidetip.ini (section tip, key hidetip) in the folder.
bool readHideTip(const QString& folder);
void writeHideTip(const QString& folder, bool hide);

} // namespace qv::nav

// A picture or caption of the hub: reports enter, leave and click; its tag is the
// function's code (0 for the group buttons).
class myImage1 : public QLabel {
    Q_OBJECT
public:
    explicit myImage1(QWidget* parent = nullptr) : QLabel(parent) {}
    int tag = 0;

signals:
    void mouseEnter();
    void mouseLeave();
    void mouseDown();
    void clicked();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TNavHub : public QObject {
    Q_OBJECT
public:
    // Builds the group buttons into left, the centre panel and the help pane into
    // centre, the side links into side.
    TNavHub(TFMainFrm* main, QFrame* left, QVBoxLayout* centre, QVBoxLayout* side);

    void ShowNavGroup(int g);
    void AddNavItem(int base, int i, const QString& caption);
    void OpenNavItem(int code);
    void readTipIni();
    void ToggleHelpTip();
    // A press on a group button: selects it, then builds its group (with rights).
    void groupClick(int g);

    int selectedGroup() const { return m_selected; }
    bool helpHidden() const { return FHideHelpTip; }
    QFrame* centrePanel() const { return m_centre; }
    QTextBrowser* helpBrowser() const { return EmbeddedWB1; }
    myImage1* groupButton(int g) const;

    // The application's filter of the help browser: right-clicks inside it are
    // swallowed, so it opens no menu of its own.
    static bool AppMessageFilter(QObject* receiver, QEvent* e, QWidget* browser);

    static QColor FMainColor() { return QColor(2, 85, 198); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void selectButton(myImage1* b);
    void setGroupPicture(myImage1* b, const char* state);
    void hover(int code, bool on);
    void disableItem(int code);
    void showHelpPage();
    void sideLink(QVBoxLayout* side, const char* name, const QString& caption, int code);

    TFMainFrm* m_main;
    QFrame* m_centre = nullptr;
    QTextBrowser* EmbeddedWB1 = nullptr;
    QMenu* PM_ShowHelp = nullptr;
    QAction* N_Helptip = nullptr;
    bool FHideHelpTip = false;
    int m_selected = 0;
    QHash<int, QPointer<myImage1>> m_groupButtons; // the group buttons by group number, as built
};
