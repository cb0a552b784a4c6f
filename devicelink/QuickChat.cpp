/*
 * Shows a small always-on-top window with a tree of folders, each with one phrase of text that can
 * be edited, copied or dragged into another program. Choosing a folder runs folderClick, which
 * first saves the text of the folder being left and then loads the new one; m_folder and m_loaded
 * record which folder and which stored text the box stands for. Changes to the tree go to the
 * database and come back through loadTree, while font, colour and window place go through
 * applySetup at the start and are stored as they change or on closing. m_building is set while
 * code fills the widgets, so that their signals are not taken for the clerk's actions.
 */
#include "QuickChat.h"
#include "ComboKit.h"

#include "BoxColumns.h"
#include "Changes.h"
#include "ChatRules.h"
#include "Db.h"
#include "ColorPopupMenu.h"
#include "KeySender.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "ZnHideForm.h"
#include "TextBox.h"

#include <QSignalBlocker>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The one window, or null. The window deletes itself when closed, and the QPointer then clears
// itself, so no caller is left with a dangling pointer.
QPointer<TFQuickChat> FQuickChat;

// Plain pointers, through which nothing here is deleted. The constructor sets every widget pointer
// before it calls loadTree and applySetup, which use them without a null check.
struct TFQuickChat::Controls {
    QToolButton* TB_addSame = nullptr;
    QToolButton* TB_addChild = nullptr;
    QToolButton* TB_rename = nullptr;
    QToolButton* TB_delete = nullptr;
    QTreeWidget* TV_chat = nullptr;
    QMenu* PM_tree = nullptr;
    QPlainTextEdit* M_chat = nullptr;
    QToolButton* TB_bold = nullptr;
    QToolButton* TB_italic = nullptr;
    QToolButton* TB_underline = nullptr;
    QToolButton* TB_color = nullptr;
    QFontComboBox* CB_fontName = nullptr;
    QComboBox* CB_fontSize = nullptr;
    QToolButton* BB_copy = nullptr;
    TColorPopupMenu* PM_color = nullptr;
    QString colorText; // the font colour as s_ChatSetup keeps it
};

namespace {

enum class DragKind { Copy, Move, NoAccept };

// The three drag cursors: an arrow with a page, a plus for a copy, a bar for none.
QPixmap chatDragCursor(DragKind kind)
{
    QPixmap p(32, 32);
    // A new pixmap has undefined content, so it is cleared before the shapes are drawn.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QPolygon arrow({QPoint(0, 0), QPoint(0, 16), QPoint(4, 12), QPoint(8, 19), QPoint(10, 18), QPoint(7, 11),
                          QPoint(12, 11)});
    g.setPen(Qt::black);
    g.setBrush(Qt::white);
    g.drawPolygon(arrow);
    g.drawRect(10, 18, 12, 10);
    g.drawLine(12, 21, 20, 21);
    g.drawLine(12, 24, 18, 24);
    if (kind == DragKind::Copy) {
        g.setBrush(Qt::white);
        // The box just fits: its outline runs from 22 to 22 + 9 = 31, the last pixel of the 32.
        g.drawRect(22, 22, 9, 9);
        g.drawLine(24, 26, 29, 26);
        g.drawLine(26, 24, 26, 29);
    } else if (kind == DragKind::NoAccept) {
        g.setPen(QPen(Qt::red, 2));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QPoint(26, 26), 5, 5);
        g.drawLine(22, 30, 30, 22);
    }
    return p;
}

// Each tree item carries its folder's id here. Handlers find the folder by this id and not by the
// text, which the clerk can change and which may occur twice.
constexpr int kFolderIdRole = Qt::UserRole;

} // namespace

TFQuickChat::TFQuickChat(QWidget* parent) : QWidget(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FQuickChat"_s);
    setWindowTitle(u"网络交流辅助工具"_s);
    // a window of its own on the taskbar, above the others
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    // Closing destroys the window instead of hiding it, so showOne builds a fresh one next time
    // and reads the setup again.
    setAttribute(Qt::WA_DeleteOnClose);

    const auto tool = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = make<QToolButton>(this, name, text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    d->TB_addSame = tool("TB_addSame", u"同级"_s, u"增加同级目录"_s);
    d->TB_addChild = tool("TB_addChild", u"子级"_s, u"增加子级目录"_s);
    d->TB_rename = tool("TB_rename", u"修改"_s, u"修改所选目录"_s);
    d->TB_delete = tool("TB_delete", u"删除"_s, u"删除所选目录"_s);
    d->TV_chat = make<QTreeWidget>(this, "TV_chat");
    d->TV_chat->setHeaderHidden(true);
    d->TV_chat->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree's own dragging is off because eventFilter watches the mouse and starts a text drag
    // itself.
    d->TV_chat->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Clicks and keys do not open an editor; TB_renameClick does so by calling editItem.
    d->TV_chat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // a folder renamed in place takes no more than its column holds
    qv::ui::bindItemEditors(d->TV_chat, u"S_ChatType"_s, u"nodeName"_s, u"目录名称"_s);
    d->TV_chat->viewport()->installEventFilter(this);
    d->PM_tree = make<QMenu>(this, "PM_tree");
    qv::ui::action(d->PM_tree, "N_addSame", u"增加同级目录"_s, this, &TFQuickChat::TB_addSameClick);
    qv::ui::action(d->PM_tree, "N_addChild", u"增加子级目录"_s, this, &TFQuickChat::TB_addChildClick);
    qv::ui::action(d->PM_tree, "N_rename", u"修改所选目录"_s, this, &TFQuickChat::TB_renameClick);
    qv::ui::action(d->PM_tree, "N_delete", u"删除所选目录"_s, this, &TFQuickChat::TB_deleteClick);

    d->M_chat = make<qv::ui::TextBox>(this, "M_chat");
    d->M_chat->installEventFilter(this);
    qv::ui::bindColumn(d->M_chat, u"s_ChatInfo"_s, u"chatText"_s, u"网络交流辅助工具"_s);
    d->TB_bold = tool("TB_bold", u"B"_s, u"粗体"_s);
    d->TB_italic = tool("TB_italic", u"I"_s, u"斜体"_s);
    d->TB_underline = tool("TB_underline", u"U"_s, u"下划线"_s);
    for (QToolButton* b : {d->TB_bold, d->TB_italic, d->TB_underline})
        b->setCheckable(true);
    d->TB_color = tool("TB_color", u"A"_s, u"字体颜色"_s);
    d->CB_fontName = make<QFontComboBox>(this, "CB_fontName");
    d->CB_fontSize = make<QComboBox>(this, "CB_fontSize");
    d->CB_fontSize->setEditable(true);
    d->CB_fontSize->addItems({u"8"_s, u"10"_s, u"12"_s, u"14"_s, u"18"_s, u"24"_s, u"36"_s});
    d->CB_fontSize->setCurrentText(u"12"_s);
    d->BB_copy = make<QToolButton>(this, "BB_copy", u"复制"_s);
    d->PM_color = new TColorPopupMenu(this);

    auto* folderBar = new QHBoxLayout;
    for (QToolButton* b : {d->TB_addSame, d->TB_addChild, d->TB_rename, d->TB_delete})
        folderBar->addWidget(b);
    folderBar->addStretch(1);
    auto* fontBar = new QHBoxLayout;
    for (QToolButton* b : {d->TB_bold, d->TB_italic, d->TB_underline, d->TB_color})
        fontBar->addWidget(b);
    fontBar->addWidget(d->CB_fontName, 1);
    fontBar->addWidget(d->CB_fontSize);
    fontBar->addWidget(d->BB_copy);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->addLayout(folderBar);
    v->addWidget(d->TV_chat, 3);
    v->addLayout(fontBar);
    v->addWidget(d->M_chat, 2);
    resize(260, 480);

    connect(d->TB_addSame, &QToolButton::clicked, this, &TFQuickChat::TB_addSameClick);
    connect(d->TB_addChild, &QToolButton::clicked, this, &TFQuickChat::TB_addChildClick);
    connect(d->TB_rename, &QToolButton::clicked, this, &TFQuickChat::TB_renameClick);
    connect(d->TB_delete, &QToolButton::clicked, this, &TFQuickChat::TB_deleteClick);
    connect(d->BB_copy, &QToolButton::clicked, this, &TFQuickChat::BB_copyClick);
    connect(d->TV_chat, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_tree->popup(d->TV_chat->viewport()->mapToGlobal(p)); });
    // Without the check, the setCurrentItem inside loadTree would run folderClick once from this
    // signal and again from loadTree's own last line.
    connect(d->TV_chat, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_building)
            folderClick();
    });
    // Runs after an in-place edit, when the item already shows the new name. If storing fails, the
    // name is read back from the database so that the tree does not show one that was not saved.
    connect(d->TV_chat, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_building)
            return;
        try {
            qv::chat::renameFolder(qv::programDb(), item->data(0, kFolderIdRole).toInt(), item->text(0));
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, QString(), e);
            // the tree shows the name stored
            const int id = item->data(0, kFolderIdRole).toInt();
            try {
                for (const qv::chat::Folder& f : qv::chat::loadFolders(qv::programDb()))
                    if (f.id == id) {
                        // Setting the text would emit itemChanged again and send the old name
                        // through renameFolder; the blocker holds that signal back.
                        const QSignalBlocker b(d->TV_chat);
                        item->setText(0, f.name);
                    }
            } catch (const qv::db::DbError&) {
                // a refresh from the next notice shows it
            }
        }
    });
    connect(d->TB_bold, &QToolButton::toggled, this, [this](bool on) { storeStyle(0, on); });
    connect(d->TB_italic, &QToolButton::toggled, this, [this](bool on) { storeStyle(1, on); });
    connect(d->TB_underline, &QToolButton::toggled, this, [this](bool on) { storeStyle(2, on); });
    connect(d->TB_color, &QToolButton::clicked, this,
            [this] { d->PM_color->popup(d->TB_color->mapToGlobal(QPoint(0, d->TB_color->height()))); });
    connect(d->PM_color, &TColorPopupMenu::selectColor, this, &TFQuickChat::chooseColor);
    connect(d->CB_fontName, &QFontComboBox::currentFontChanged, this, [this] {
        if (m_building)
            return;
        applyFont();
        m_fontNamePending = true;
    });
    // a font or size the clerk chose, however chosen, is stored as it is shown
    qv::ui::onValueChanged(d->CB_fontName, this, [this] {
        m_fontNamePending = false;
        // a typed name is the font it names; a name of no font gives way to the font shown
        const QString typed = d->CB_fontName->currentText();
        // MatchFixedString compares the whole text without regard to case, so a typed "arial"
        // selects an entry "Arial", while "ari" matches neither.
        if (const int i = d->CB_fontName->findText(typed, Qt::MatchFixedString); i >= 0)
            d->CB_fontName->setCurrentIndex(i);
        d->CB_fontName->setEditText(d->CB_fontName->currentFont().family());
        try {
            qv::chat::storeFontName(qv::programDb(), d->CB_fontName->currentFont().family());
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, QString(), e);
        }
    });
    // Each usable size is shown at once but not yet stored: typing "18" passes through "1" and
    // applies both. Text that is no number, or a number below 1, leaves the font as it is.
    connect(d->CB_fontSize, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        bool ok = false;
        if (m_building || text.toInt(&ok) <= 0 || !ok)
            return;
        applyFont();
        m_fontSizePending = true;
    });
    qv::ui::onValueChanged(d->CB_fontSize, this, [this] {
        // The flag is set only by a valid size that the clerk entered, so sizes filled in by
        // applySetup, when m_building is on, do not set it.
        if (!m_fontSizePending)
            return; // no size: nothing to store
        m_fontSizePending = false;
        try {
            qv::chat::storeFontSize(qv::programDb(), d->CB_fontSize->currentText().toInt());
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, QString(), e);
        }
    });

    // The signals are already connected, so both calls rely on m_building while they fill the
    // widgets. The first folderClick inside loadTree finds the box and m_loaded both empty and
    // therefore saves nothing.
    loadTree(-1);
    applySetup();

    m_dock = new TZnHideForm(this);
    m_dock->setEdgeSpace(3);
    m_dock->setValidSpace(10);
    // folders and phrases saved by another window or counter show at once; the
    // current folder stays current while it exists
    new qv::ChangeWatch(this, {qv::Entity::ChatPhrase}, [this](const qv::ChangeBatch&) { loadTree(m_folder); });
}

// Defined here and not in the header because the unique_ptr needs the complete Controls type to
// destroy it, and that type is defined in this file.
TFQuickChat::~TFQuickChat() = default;

// Creates the window on the first call or after it was closed; otherwise it brings the existing
// one, with its current folder, to the front.
TFQuickChat* TFQuickChat::showOne()
{
    if (!FQuickChat)
        FQuickChat = new TFQuickChat(nullptr);
    FQuickChat->show();
    FQuickChat->raise();
    FQuickChat->activateWindow();
    FQuickChat->m_dock->setAutoDock(true);
    return FQuickChat;
}

// DM_ADOConn may be null, in which case the window shows without asking for notices.
void TFQuickChat::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFQuickChat::closeEvent(QCloseEvent* e)
{
    // what was typed last is kept, and the place for the next start
    savePhrase();
    try {
        // geometry() leaves out the window frame, which matches the setGeometry call in
        // applySetup; using frame coordinates here would shift the window at each start.
        qv::chat::storeGeometry(qv::programDb(), geometry());
    } catch (const qv::db::DbError& ex) {
        // A failure here is only logged, so it does not hold up the closing with a message.
        qCWarning(lcDevice) << "chat window place not stored:" << ex.text();
    }
    QWidget::closeEvent(e);
}

// Reads the stored look and place and puts them into the widgets. If reading fails, the window
// keeps what the constructor gave it.
void TFQuickChat::applySetup()
{
    qv::chat::ChatSetup s;
    try {
        s = qv::chat::loadSetup(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
        return;
    }
    // Setting the controls below emits the same signals as a choice by the clerk. With the flag
    // on, storeStyle and the font handlers return early, so applyFont has to be called once at the
    // end.
    m_building = true;
    QRect g = geometry();
    // Each part is taken only if it passes its own test, the rest staying as built: with top 100,
    // left -1, height 0 and width 300, the window moves down to 100 and becomes 300 wide, but
    // keeps its left edge and height.
    if (s.top >= 0)
        g.moveTop(s.top);
    if (s.left >= 0)
        g.moveLeft(s.left);
    if (s.height > 3)
        g.setHeight(s.height);
    if (s.width > 0)
        g.setWidth(s.width);
    if (s.top >= 0 || s.left >= 0 || s.height > 3 || s.width > 0)
        setGeometry(g);
    if (s.fontSize >= 0)
        d->CB_fontSize->setCurrentText(QString::number(s.fontSize));
    if (!s.fontName.isEmpty())
        d->CB_fontName->setCurrentFont(QFont(s.fontName));
    // An empty text means no colour was chosen and leaves the palette alone, whatever
    // colorFromText makes of it.
    if (const auto c = qv::chat::colorFromText(s.fontColor); c && !s.fontColor.isEmpty()) {
        d->colorText = s.fontColor;
        QPalette p = d->M_chat->palette();
        p.setColor(QPalette::Text, *c);
        d->M_chat->setPalette(p);
    }
    d->TB_bold->setChecked(s.bold);
    d->TB_italic->setChecked(s.italic);
    d->TB_underline->setChecked(s.underline);
    m_building = false;
    applyFont();
}

// Builds the box's font afresh from the controls, so they are the single source of how the text
// looks. It stores nothing; the callers do that.
void TFQuickChat::applyFont()
{
    QFont f = d->CB_fontName->currentFont();
    // Text that is no number gives 0, and the font then keeps the size it came with from the font
    // box.
    if (const int size = d->CB_fontSize->currentText().toInt(); size > 0)
        f.setPointSize(size);
    f.setBold(d->TB_bold->isChecked());
    f.setItalic(d->TB_italic->isChecked());
    f.setUnderline(d->TB_underline->isChecked());
    d->M_chat->setFont(f);
}

// style is 0 for bold, 1 for italic, and any other value counts as underline. The change shows at
// once but is stored only while the window is visible.
void TFQuickChat::storeStyle(int style, bool on)
{
    if (m_building)
        return;
    applyFont();
    if (!isVisible())
        return;
    try {
        qv::chat::storeStyle(qv::programDb(),
                             style == 0   ? qv::chat::Style::Bold
                             : style == 1 ? qv::chat::Style::Italic
                                          : qv::chat::Style::Underline,
                             on);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
    }
}

// Shows the colour first and then stores its text form, so the colour stays in the box even if
// storing fails.
void TFQuickChat::chooseColor(const QColor& c)
{
    QPalette p = d->M_chat->palette();
    p.setColor(QPalette::Text, c);
    d->M_chat->setPalette(p);
    d->colorText = qv::chat::colorText(c);
    if (!isVisible())
        return;
    try {
        qv::chat::storeFontColor(qv::programDb(), d->colorText);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
    }
}

// Rebuilds the whole tree from the database and makes the folder selectId current if it exists; -1
// is passed to select none. The folders are read before the tree is cleared, so a failed read
// leaves the old tree standing.
void TFQuickChat::loadTree(int selectId)
{
    QList<qv::chat::Folder> folders;
    try {
        folders = qv::chat::loadFolders(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
        return;
    }
    m_building = true;
    d->TV_chat->clear();
    // Every item is made before any is attached, so the order of the list does not matter: a
    // folder 5 under folder 9 finds its parent even when 9 comes later.
    QHash<int, QTreeWidgetItem*> items;
    for (const auto& f : folders) {
        auto* item = new QTreeWidgetItem({f.name});
        item->setData(0, kFolderIdRole, f.id);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        items.insert(f.id, item);
    }
    // a folder whose parent is gone shows at the top
    for (const auto& f : folders) {
        if (QTreeWidgetItem* parent = items.value(f.parentId))
            parent->addChild(items.value(f.id));
        else
            d->TV_chat->addTopLevelItem(items.value(f.id));
    }
    d->TV_chat->expandAll();
    if (QTreeWidgetItem* item = items.value(selectId))
        d->TV_chat->setCurrentItem(item);
    m_building = false;
    // Called directly because the signal was ignored during the rebuild. m_folder still names the
    // earlier folder and the box still holds its text, so unsaved typing is stored before the box
    // is filled again.
    folderClick();
}

// Making the item current emits currentItemChanged, which loads the phrase through folderClick. An
// unknown id leaves the current folder as it is.
void TFQuickChat::selectFolder(int id)
{
    for (QTreeWidgetItemIterator it(d->TV_chat); *it; ++it)
        if ((*it)->data(0, kFolderIdRole).toInt() == id) {
            d->TV_chat->setCurrentItem(*it);
            return;
        }
}

// Switches the box to the current tree item. savePhrase must come first, since it needs the old
// m_folder, the old m_loaded and the text still in the box.
void TFQuickChat::folderClick()
{
    // the phrase typed for the folder left is kept
    savePhrase();
    // These values stand when no item is current: with m_folder at -1, savePhrase stores nothing
    // that is typed.
    m_folder = -1;
    m_hasPhrase = false;
    QString text;
    if (QTreeWidgetItem* item = d->TV_chat->currentItem()) {
        m_folder = item->data(0, kFolderIdRole).toInt();
        try {
            if (const auto phrase = qv::chat::loadPhrase(qv::programDb(), m_folder)) {
                text = *phrase;
                m_hasPhrase = true;
            }
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, QString(), e);
        }
    }
    d->M_chat->setPlainText(text);
    // Kept as the base for the next comparison, so a phrase that was only looked at is not written
    // back.
    m_loaded = text;
}

// Stores the box's text for m_folder if it differs from what was loaded. It is called on leaving
// the box, on changing folder and on closing, and repeated calls without new typing do nothing.
void TFQuickChat::savePhrase()
{
    const QString text = d->M_chat->toPlainText();
    if (m_folder < 0 || text == m_loaded)
        return;
    try {
        // The earlier text goes along with the new one. m_loaded moves on only after the call
        // succeeds, so after a failure the text still counts as changed and the next call tries
        // again.
        qv::chat::savePhrase(qv::programDb(), m_folder, text, m_loaded);
        m_loaded = text;
        m_hasPhrase = true;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法保存。"_s, e);
    }
}

// With no current folder, -1 is passed in place of an id. Loading the tree with the new id makes
// the new folder current, after folderClick has saved the phrase of the previous one.
void TFQuickChat::TB_addSameClick()
{
    QTreeWidgetItem* item = d->TV_chat->currentItem();
    try {
        const auto f = qv::chat::addSibling(qv::programDb(), item ? item->data(0, kFolderIdRole).toInt() : -1);
        loadTree(f.id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
    }
}

// A child needs a parent, so nothing happens without a current folder.
void TFQuickChat::TB_addChildClick()
{
    QTreeWidgetItem* item = d->TV_chat->currentItem();
    if (!item)
        return;
    try {
        const auto f = qv::chat::addChild(qv::programDb(), item->data(0, kFolderIdRole).toInt());
        loadTree(f.id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
    }
}

// Only opens the editor in the tree; the new name is stored by the itemChanged handler once the
// edit is finished. It works because loadTree marks each item as editable.
void TFQuickChat::TB_renameClick()
{
    if (QTreeWidgetItem* item = d->TV_chat->currentItem())
        d->TV_chat->editItem(item, 0);
}

// Asks first, then deletes. A folder that still has children is refused with a hint, and the tree
// and the unsaved text stay untouched.
void TFQuickChat::TB_deleteClick()
{
    QTreeWidgetItem* item = d->TV_chat->currentItem();
    if (!item || !qv::askYesNo(qv::chat::deleteQuestion(item->text(0)), this))
        return;
    try {
        if (qv::chat::deleteFolder(qv::programDb(), item->data(0, kFolderIdRole).toInt()) ==
            qv::chat::DeleteResult::HasChildren) {
            qv::hintWarning(qv::chat::childrenRefusal(), this);
            return;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
        return;
    }
    m_folder = -1; // nothing left to save for it
    // Leads to folderClick and so to savePhrase, which would write unsaved text to the deleted
    // folder's id if m_folder still held it.
    loadTree(-1);
}

void TFQuickChat::showHint(const QString& text)
{
    m_lastHint = text;
    // The text is captured by value because the caller's string may be gone when the timer fires.
    // With this as the context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(20, this, [this, text] {
        const QRect r = d->M_chat->rect();
        QToolTip::showText(d->M_chat->mapToGlobal(r.center()), text, d->M_chat, r, 500);
    });
}

void TFQuickChat::BB_copyClick()
{
    const QString text = d->M_chat->toPlainText();
    // Trimming serves only this test: a text of blanks counts as empty, but any other text is
    // copied with its outer blanks and line breaks.
    if (text.trimmed().isEmpty()) {
        showHint(u"没有内容"_s);
        return;
    }
    QApplication::clipboard()->setText(text);
    showHint(u"复制完成"_s);
}

// Drags the text now in the box, including typing not yet saved, and not the folder's name.
void TFQuickChat::startDrag()
{
    auto* drag = new QDrag(d->TV_chat);
    auto* mime = new QMimeData;
    mime->setText(d->M_chat->toPlainText());
    drag->setMimeData(mime);
    drag->setDragCursor(chatDragCursor(DragKind::Copy), Qt::CopyAction);
    drag->setDragCursor(chatDragCursor(DragKind::Move), Qt::MoveAction);
    drag->setDragCursor(chatDragCursor(DragKind::NoAccept), Qt::IgnoreAction);
    // Returns only when the drag has ended. Copy is the only action offered, so a target cannot
    // ask for a move, and a cancelled drag gives another result and no click.
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // the target gets a click where the text went, so that its box takes the focus
    if (done == Qt::CopyAction && qv::desktop::keySender().canSend())
        qv::desktop::keySender().clickAtPointer();
}

// Saves the phrase when the box loses focus and turns a mouse drag in the tree into a text drag.
// TV_chat is used here without a check, so it must be set before the first filter is installed.
bool TFQuickChat::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == d->M_chat && e->type() == QEvent::FocusOut) {
        savePhrase();
    } else if (watched == d->TV_chat->viewport()) {
        // The press is noted but passed on, so the tree can make the pressed folder current and
        // load its phrase before the drag takes the text.
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton)
                m_pressAt = me->position().toPoint();
        } else if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            // The distance is the sum of both directions: with a start distance of 10, a move of 6
            // across and 4 down starts the drag, while 5 and 4 does not. This keeps a slightly
            // shaky click from becoming a drag.
            if ((me->buttons() & Qt::LeftButton) &&
                (me->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
                startDrag();
                // The move is used up here, so the tree does not also handle it as a selection
                // movement.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}
