/*
 * Stores the phrase folders, their phrases and the phrase window's look and place in the database,
 * and works out the window's colour texts and edge docking. Folders form a tree through parentId,
 * where -1 in memory stands for NULL in the table. For docking, snapMove brings a window exactly
 * onto an edge, dockPosOf recognises that edge by equality, and hiddenRect and shownRect move the
 * window out and back. The database is passed in by the caller, and changes that depend on a read
 * share a transaction with it.
 */
#include "ChatRules.h"

#include "Db.h"
#include "LoadedRow.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::chat {

namespace {

const db::Statement kChatFolders{"chat.folders", u"select ClassId, parentId, nodeName from S_ChatType order by ClassId"};
const db::Statement kChatFolder{"chat.folder", u"select ClassId, parentId, nodeName from S_ChatType where ClassId = ?"};
const db::Statement kChatAddFolder{"chat.addFolder", u"insert into S_ChatType (parentId, nodeName) values (?, ?)"};
const db::Statement kChatRename{"chat.rename", u"update S_ChatType set nodeName = ? where ClassId = ?"};
const db::Statement kChatChildren{"chat.children", u"select count(*) from S_ChatType where parentId = ?"};
const db::Statement kChatDeletePhrases{"chat.deletePhrases", u"delete from s_ChatInfo where nodeId = ?"};
const db::Statement kChatDeleteFolder{"chat.deleteFolder", u"delete from S_ChatType where ClassId = ?"};
// Should a folder have several rows, the one with the lowest rowid is read, while the update below
// writes them all.
const db::Statement kChatPhrase{"chat.phrase", u"select chatText from s_ChatInfo where nodeId = ? order by rowid limit 1"};
const db::Statement kChatUpdatePhrase{"chat.updatePhrase", u"update s_ChatInfo set chatText = ? where nodeId = ?"};
const db::Statement kChatInsertPhrase{"chat.insertPhrase", u"insert into s_ChatInfo (nodeId, chatText) values (?, ?)"};
const db::Statement kChatSetupRow{"chat.setup",
                           u"select posTop, posLeft, posHeight, posWidth, cFontName, cFontSize, cFontColor, isBold, "
                           u"isIta, isUnder from s_ChatSetup limit 1"};
const db::Statement kChatMakeSetup{"chat.makeSetup", u"insert into s_ChatSetup (posTop) values (-1)"};
// These updates have no where clause because the table is meant to hold one row. Without a row
// they change nothing, so loadSetup, which creates it, has to run first.
const db::Statement kChatBold{"chat.bold", u"update s_ChatSetup set isBold = ?"};
const db::Statement kChatItalic{"chat.italic", u"update s_ChatSetup set isIta = ?"};
const db::Statement kChatUnderline{"chat.underline", u"update s_ChatSetup set isUnder = ?"};
const db::Statement kChatFontColor{"chat.fontColor", u"update s_ChatSetup set cFontColor = ?"};
const db::Statement kChatFontName{"chat.fontName", u"update s_ChatSetup set cFontName = ?"};
const db::Statement kChatFontSize{"chat.fontSize", u"update s_ChatSetup set cFontSize = ?"};
const db::Statement kChatGeometry{"chat.geometry",
                              u"update s_ChatSetup set posTop = ?, posLeft = ?, posWidth = ?, posHeight = ?"};

// Relies on the column order ClassId, parentId, nodeName, which both folder selects must keep.
Folder readChatFolder(const QSqlQuery& q)
{
    return {q.value(0).toInt(), q.value(1).isNull() ? -1 : q.value(1).toInt(), q.value(2).toString()};
}

std::optional<Folder> chatFolderById(const QSqlDatabase& db, int id)
{
    QSqlQuery q = db::run(db, kChatFolder, {id});
    if (!q.next())
        return std::nullopt;
    return readChatFolder(q);
}

Folder insertChatFolder(const QSqlDatabase& db, int parentId, const QString& name)
{
    // The reverse of readChatFolder: a negative parent is written as NULL, making a top-level
    // folder.
    QSqlQuery q = db::run(db, kChatAddFolder, {parentId < 0 ? QVariant() : QVariant(parentId), name});
    const int id = q.lastInsertId().toInt();
    return {id, parentId, name};
}

// Delphi's standard colour names, the value written blue first.
struct StandardColor {
    const char16_t* name;
    quint32 value;
};
constexpr StandardColor kStandardColors[] = {
    {u"clBlack", 0x000000},  {u"clMaroon", 0x000080},     {u"clGreen", 0x008000},   {u"clOlive", 0x008080},
    {u"clNavy", 0x800000},   {u"clPurple", 0x800080},     {u"clTeal", 0x808000},    {u"clGray", 0x808080},
    {u"clSilver", 0xC0C0C0}, {u"clRed", 0x0000FF},        {u"clLime", 0x00FF00},    {u"clYellow", 0x00FFFF},
    {u"clBlue", 0xFF0000},   {u"clFuchsia", 0xFF00FF},    {u"clAqua", 0xFFFF00},    {u"clWhite", 0xFFFFFF},
    {u"clMoneyGreen", 0xC0DCC0}, {u"clSkyBlue", 0xF0CAA6}, {u"clCream", 0xF0FBFF}, {u"clMedGray", 0xA4A0A4},
};

// Red goes in the lowest byte, unlike the usual RGB order: QColor(255, 0, 0) gives 0x0000FF, the
// value of clRed. Alpha is dropped.
quint32 colorValueOf(const QColor& c)
{
    return static_cast<quint32>(c.red()) | static_cast<quint32>(c.green()) << 8 | static_cast<quint32>(c.blue()) << 16;
}

QColor colorOfValue(quint32 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

} // namespace

QList<Folder> loadFolders(const QSqlDatabase& db)
{
    QList<Folder> folders;
    QSqlQuery q = db::run(db, kChatFolders);
    while (q.next())
        folders << readChatFolder(q);
    return folders;
}

Folder addSibling(const QSqlDatabase& db, int selectedId)
{
    // With nothing selected, or a selected folder that no longer exists, the new folder goes to
    // the top level.
    int parent = -1;
    if (selectedId >= 0)
        if (const auto f = chatFolderById(db, selectedId))
            parent = f->parentId;
    return insertChatFolder(db, parent, u"新目录"_s);
}

Folder addChild(const QSqlDatabase& db, int parentId)
{
    const auto parent = chatFolderById(db, parentId);
    // The parent must still exist, both to supply the new name and to keep the child from hanging
    // under a missing folder.
    if (!parent)
        throw db::DbError(u"目录不存在。"_s, db::DbError::Kind::Statement);
    return insertChatFolder(db, parentId, parent->name + u"的子目录"_s);
}

void renameFolder(const QSqlDatabase& db, int id, const QString& name)
{
    db::run(db, kChatRename, {name, id});
}

DeleteResult deleteFolder(const QSqlDatabase& db, int id)
{
    // The check for children and both deletes share one transaction, so a folder is not left
    // without its phrases, or the phrases without their folder, when a step fails.
    db::Transaction t(db);
    QSqlQuery q = db::run(db, kChatChildren, {id});
    if (q.next() && q.value(0).toInt() > 0) {
        q.finish();
        t.commit(); // nothing written; a caller's transaction goes on
        return DeleteResult::HasChildren;
    }
    // Ends the select before the tables are written, so it holds no open read.
    q.finish();
    db::run(db, kChatDeletePhrases, {id});
    db::run(db, kChatDeleteFolder, {id});
    t.commit();
    return DeleteResult::Deleted;
}

QString deleteQuestion(const QString& name) { return u"确定要删除目录:"_s + name + u"？"_s; }
QString childrenRefusal() { return u"请先删除该目录下的子目录。"_s; }

// nullopt means the folder has no phrase row; a row with empty text gives an empty string.
std::optional<QString> loadPhrase(const QSqlDatabase& db, int folderId)
{
    QSqlQuery q = db::run(db, kChatPhrase, {folderId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

const QString kStalePhraseText = u"该常用语已被其他用户修改，请重新打开后再修改。"_s;

// loaded is the text the user started from; nullopt skips the check and overwrites. A missing row
// compares as empty text, so starting from an empty phrase succeeds if there is still none. If "A"
// was loaded and "B" is stored now, nothing is written and StaleRowError is thrown.
void savePhrase(const QSqlDatabase& db, int folderId, const QString& text, const std::optional<QString>& loaded)
{
    db::Transaction t(db);
    // read and written in one immediate transaction: no other save comes between
    if (loaded && loadPhrase(db, folderId).value_or(QString()) != *loaded)
        throw db::StaleRowError(kStalePhraseText);
    // An update that reaches no row means the folder has no phrase yet, so one is inserted.
    if (db::run(db, kChatUpdatePhrase, {text, folderId}).numRowsAffected() == 0)
        db::run(db, kChatInsertPhrase, {folderId, text});
    t.commit();
}

// Not a pure read: on an empty table it inserts the row the style and geometry updates need. The
// font name of that first result is only returned, as the insert stores posTop alone.
ChatSetup loadSetup(const QSqlDatabase& db)
{
    ChatSetup s;
    QSqlQuery q = db::run(db, kChatSetupRow);
    if (!q.next()) {
        q.finish();
        db::run(db, kChatMakeSetup);
        s.fontName = u"宋体"_s;
        return s;
    }
    // toInt would turn NULL into 0, a valid position; the fallback of -1 keeps "not set" apart
    // from the screen's origin.
    const auto intOr = [&q](int i, int fallback) { return q.value(i).isNull() ? fallback : q.value(i).toInt(); };
    s.top = intOr(0, -1);
    s.left = intOr(1, -1);
    s.height = intOr(2, 0);
    s.width = intOr(3, 0);
    s.fontName = q.value(4).toString();
    s.fontSize = intOr(5, -1);
    s.fontColor = q.value(6).toString();
    s.bold = q.value(7).toBool();
    s.italic = q.value(8).toBool();
    s.underline = q.value(9).toBool();
    return s;
}

void storeStyle(const QSqlDatabase& db, Style style, bool on)
{
    db::run(db, style == Style::Bold ? kChatBold : style == Style::Italic ? kChatItalic : kChatUnderline, {on ? 1 : 0});
}

void storeFontColor(const QSqlDatabase& db, const QString& colorText) { db::run(db, kChatFontColor, {colorText}); }
void storeFontName(const QSqlDatabase& db, const QString& name) { db::run(db, kChatFontName, {name}); }
void storeFontSize(const QSqlDatabase& db, int size) { db::run(db, kChatFontSize, {size}); }

bool storeGeometry(const QSqlDatabase& db, const QRect& r)
{
    // loadSetup inside the transaction supplies the values to compare with and also makes sure
    // there is a row to update.
    db::Transaction t(db);
    const ChatSetup s = loadSetup(db);
    // A height of 3 or less is not stored; the old one stays. With 300 stored, a rectangle 2 high
    // still saves 300.
    const int height = r.height() > 3 ? r.height() : s.height;
    if (s.top == r.top() && s.left == r.left() && s.width == r.width() && s.height == height) {
        t.commit();
        return false;
    }
    // Bound in the statement's order, width before height, whereas the setup select reads height
    // before width.
    db::run(db, kChatGeometry, {r.top(), r.left(), r.width(), height});
    t.commit();
    return true;
}

const QList<NamedColor>& menuColors()
{
    // Built once and kept, so the returned reference stays valid.
    static const QList<NamedColor> colors{
        {QColor(0, 0, 0), u"黑色"_s, u"Black"_s},          {QColor(128, 0, 0), u"深红色"_s, u"Maroon"_s},
        {QColor(0, 128, 0), u"绿色"_s, u"Green"_s},        {QColor(128, 128, 0), u"橄榄色"_s, u"Olive"_s},
        {QColor(0, 0, 128), u"藏青色"_s, u"Navy"_s},       {QColor(128, 0, 128), u"紫色"_s, u"Purple"_s},
        {QColor(0, 128, 128), u"青色"_s, u"Teal"_s},       {QColor(128, 128, 128), u"灰色"_s, u"Gray"_s},
        {QColor(192, 192, 192), u"银色"_s, u"Silver"_s},   {QColor(255, 0, 0), u"红色"_s, u"Red"_s},
        {QColor(0, 255, 0), u"浅绿色"_s, u"Lime"_s},       {QColor(255, 255, 0), u"黄色"_s, u"Yellow"_s},
        {QColor(0, 0, 255), u"蓝色"_s, u"Blue"_s},         {QColor(255, 0, 255), u"紫红色"_s, u"Fuchsia"_s},
        {QColor(0, 255, 255), u"浅绿色"_s, u"Aqua"_s},     {QColor(255, 255, 255), u"白色"_s, u"White"_s},
    };
    return colors;
}

QString customItemText(bool chinese) { return chinese ? u"定制..."_s : u"Customize..."_s; }

// Gives a standard name where the value matches exactly, else "$" and eight hex digits, blue
// first. QColor(255, 128, 0) has the value 0x0080FF and becomes "$000080FF".
QString colorText(const QColor& c)
{
    const quint32 v = colorValueOf(c);
    for (const StandardColor& s : kStandardColors)
        if (s.value == v)
            return QString::fromUtf16(s.name);
    return u"$"_s + QString::number(v, 16).toUpper().rightJustified(8, u'0');
}

std::optional<QColor> colorFromText(const QString& text)
{
    const QString t = text.trimmed();
    for (const StandardColor& s : kStandardColors)
        if (t.compare(QString::fromUtf16(s.name), Qt::CaseInsensitive) == 0)
            return colorOfValue(s.value);
    // At most "$" and eight digits, which is the form colorText writes. A value above 0xFFFFFF,
    // such as "$FF000000", is refused rather than cut to its lower bytes.
    if (t.startsWith(u'$') && t.size() > 1 && t.size() <= 9) {
        bool ok = false;
        const quint32 v = t.mid(1).toUInt(&ok, 16);
        if (ok && v <= 0xFFFFFF)
            return colorOfValue(v);
    }
    return std::nullopt;
}

// Snaps to one edge at most, tried in the order top, left, right, and only when the window moves
// towards it, so it can be dragged away again. With the screen top at 0 and validSpace 10, a top
// going from 20 to 8 snaps to 0, while one going from 0 to 8 stays at 8. A window pushed past the
// edge is brought back too, as its distance is negative.
QRect snapMove(const QRect& before, const QRect& proposed, const QRect& screen, int validSpace)
{
    QRect r = proposed;
    if (proposed.top() - screen.top() <= validSpace && proposed.top() < before.top())
        r.moveTop(screen.top());
    else if (proposed.left() - screen.left() <= validSpace && proposed.left() < before.left())
        r.moveLeft(screen.left());
    else if (screen.left() + screen.width() - (proposed.left() + proposed.width()) <= validSpace &&
             proposed.left() > before.left())
        r.moveLeft(screen.left() + screen.width() - proposed.width());
    return r;
}

// Compares exactly, so a window one pixel off an edge is not docked. In a corner the top wins over
// left and right.
DockPos dockPosOf(const QRect& r, const QRect& screen)
{
    if (r.top() == screen.top())
        return DockPos::Top;
    if (r.left() == screen.left())
        return DockPos::Left;
    // Written as left + width because QRect::right() is one less than that sum.
    if (r.left() + r.width() == screen.left() + screen.width())
        return DockPos::Right;
    return DockPos::None;
}

// Moves the window off its edge until a strip of edgeSpace pixels is left to see. With the screen
// top at 0, height 300 and edgeSpace 4, the top becomes -296 and rows 0 to 3 stay visible. The
// size does not change.
QRect hiddenRect(const QRect& r, DockPos pos, const QRect& screen, int edgeSpace)
{
    QRect h = r;
    switch (pos) {
    case DockPos::Top: h.moveTop(screen.top() + edgeSpace - r.height()); break;
    case DockPos::Left: h.moveLeft(screen.left() + edgeSpace - r.width()); break;
    case DockPos::Right: h.moveLeft(screen.left() + screen.width() - edgeSpace); break;
    case DockPos::None: break;
    }
    return h;
}

// Undoes hiddenRect for the same pos. The edge has to be passed in, since a hidden window no
// longer lines up with it and dockPosOf would not find it.
QRect shownRect(const QRect& r, DockPos pos, const QRect& screen)
{
    QRect s = r;
    switch (pos) {
    case DockPos::Top: s.moveTop(screen.top()); break;
    case DockPos::Left: s.moveLeft(screen.left()); break;
    case DockPos::Right: s.moveLeft(screen.left() + screen.width() - r.width()); break;
    case DockPos::None: break;
    }
    return s;
}

// An empty string means the value is accepted; both limits are included, so 1 and 50 pass.
QString edgeSpaceRefusal(int value) { return value < 1 || value > 50 ? u"请填写1-50以内的数字"_s : QString(); }
QString validSpaceRefusal(int value) { return value < 5 || value > 50 ? u"请填写5-50以内的数字"_s : QString(); }

} // namespace qv::chat
