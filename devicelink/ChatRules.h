#pragma once
// The rules of the chat phrase library: the folder tree S_ChatType, one phrase per
// folder in s_ChatInfo, the one setup row of s_ChatSetup, the colour text the setup
// keeps, and the edge docking of the phrase window as plain functions of window and
// screen rectangles. Database functions throw qv::db::DbError and show nothing.
#include <QColor>
#include <QList>
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::chat {

struct Folder {
    int id = 0;
    int parentId = -1; // -1: a top-level folder
    QString name;
};
// Every folder, in the order of their keys.
QList<Folder> loadFolders(const QSqlDatabase& db);
// A folder "新目录" beside the selected one (its parent; selected -1: top level).
Folder addSibling(const QSqlDatabase& db, int selectedId);
// A child of the selected folder named its text + "的子目录".
Folder addChild(const QSqlDatabase& db, int parentId);
void renameFolder(const QSqlDatabase& db, int id, const QString& name);

enum class DeleteResult { Deleted, HasChildren };
// Deletes a folder without children, with its phrases, in one transaction; a
// folder with a child folder is left as it is.
DeleteResult deleteFolder(const QSqlDatabase& db, int id);
// "确定要删除目录:" + name + "？"
QString deleteQuestion(const QString& name);
QString childrenRefusal(); // "请先删除该目录下的子目录。"

// The folder's phrase; nothing when it has none.
std::optional<QString> loadPhrase(const QSqlDatabase& db, int folderId);
// Stores the folder's phrase: its row changed, or made when it has none.
// With loaded (the phrase the window showed, "" for none) the save is refused when
// the folder's phrase is no longer that (DbError of kind Stale, kStalePhraseText);
// without it the phrase is written whatever the folder holds.
void savePhrase(const QSqlDatabase& db, int folderId, const QString& text,
                const std::optional<QString>& loaded = std::nullopt);
extern const QString kStalePhraseText;

// The one row of s_ChatSetup.
struct ChatSetup {
    int top = -1, left = -1, height = 0, width = 0; // top -1: not placed yet
    QString fontName;
    int fontSize = -1;
    QString fontColor; // the colour text (colorText)
    bool bold = false, italic = false, underline = false;
};
// Reads the setup row, making it (top -1, font "宋体") when there is none.
ChatSetup loadSetup(const QSqlDatabase& db);
enum class Style { Bold, Italic, Underline };
void storeStyle(const QSqlDatabase& db, Style style, bool on);
void storeFontColor(const QSqlDatabase& db, const QString& colorText);
void storeFontName(const QSqlDatabase& db, const QString& name);
void storeFontSize(const QSqlDatabase& db, int size);
// Writes the place and size that differ from the stored ones (the height only
// above 3); true when something was written.
bool storeGeometry(const QSqlDatabase& db, const QRect& r);

// ---- colours ----

// The 16 colours of the colour menu, in item order.
struct NamedColor {
    QColor color;
    QString chinese, english;
};
const QList<NamedColor>& menuColors();
QString customItemText(bool chinese); // "定制..." / "Customize..."

// The colour as text: a standard colour's name ("clRed") or "$" and eight hex digits
// of the colour value, blue first ("$00FF8000").
QString colorText(const QColor& c);
// And back; nothing when the text is neither.
std::optional<QColor> colorFromText(const QString& text);

// ---- docking ----

enum class DockPos { None = 0, Top = 1, Left = 2, Right = 3 };

// The rectangle a moving window takes: its top snaps to 0 when it comes within
// validSpace of the screen's top while moving up; else its left to 0 while moving
// left; else its right side to the screen's width while moving right.
QRect snapMove(const QRect& before, const QRect& proposed, const QRect& screen, int validSpace);
// Where a window is docked.
DockPos dockPosOf(const QRect& r, const QRect& screen);
// The rectangle of a docked window slid off its edge, edgeSpace pixels left visible.
QRect hiddenRect(const QRect& r, DockPos pos, const QRect& screen, int edgeSpace);
// And shown again at its edge.
QRect shownRect(const QRect& r, DockPos pos, const QRect& screen);
// The range checks: the refusal text, empty when the value is in range.
QString edgeSpaceRefusal(int value);  // 1 to 50
QString validSpaceRefusal(int value); // 5 to 50

} // namespace qv::chat
