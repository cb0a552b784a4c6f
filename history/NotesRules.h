#pragma once
// The notebook: the user's own notes (S_NotesDes) filed in one level of folders
// (S_NotesType). Folders are reached by their id, never by their name, so two
// folders of one name stay apart. The note text's font in NotesLog.ini.
//
// Plain functions on a QSqlDatabase; nothing here shows a box. Database failures
// throw qv::db::DbError.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

namespace qv::history {

struct NotesFolder {
    int NotesTypeId = 0; // 0: not stored yet
    QString NotesTypeName;
};

struct Note {
    qint64 NotesDesId = 0; // 0: not stored yet
    int NotesTypeId = -1;
    QDateTime NotesDate;
    QString NotesSubject;
    QString NotesDes;
};

// Every folder in table order.
QList<NotesFolder> loadFolders(const QSqlDatabase& db);
std::optional<NotesFolder> loadFolder(const QSqlDatabase& db, int notesTypeId);
// Inserts (id 0, the new id set) or renames the folder. An empty name is stored as it is.
// A new folder (id 0) is inserted. A stored one is renamed while its name is still the
// loaded one (the name as its editor loaded it; none: not checked): another counter's
// rename meanwhile refuses the save with kStaleFolderText (db::StaleRowError).
void saveFolder(const QSqlDatabase& db, NotesFolder& f, const std::optional<QString>& loadedName = std::nullopt);
extern const QString kStaleFolderText;

enum class FolderDelete { Deleted, HasNotes, Missing };
// Deletes an empty folder; one that holds notes is kept. The check and the delete
// run in one transaction.
FolderDelete deleteFolder(const QSqlDatabase& db, int notesTypeId);

std::optional<Note> loadNote(const QSqlDatabase& db, qint64 notesDesId);
// Inserts (id 0, the new id set) or updates the note. An update writes only the
// columns that differ from loaded (the note as the window loaded it), each only while
// it still holds its loaded value: when another save changed one of them, nothing is
// written and the DbError says kStaleNoteText. Without loaded every column is written.
void saveNote(const QSqlDatabase& db, Note& n, const std::optional<Note>& loaded);
extern const QString kStaleNoteText;
// false when no note has the id.
bool deleteNote(const QSqlDatabase& db, qint64 notesDesId);

// What the list shows: the notes of one folder, all notes, or a search over every
// folder by date (whole days) and by a text in the summary or the text.
struct NotesFilter {
    std::optional<int> folder;      // without search: that folder's notes, none: all
    bool search = false;            // the search below, over every folder
    std::optional<QDate> from;
    std::optional<QDate> to;
    QString text;                   // trimmed; empty: no text condition
};
struct NotesQuery {
    QString sql;                    // without order; the list sorts "NotesDate DESC"
    QVariantList params;
};
NotesQuery notesQuery(const NotesFilter& f);
inline constexpr char16_t kNotesOrder[] = u"NotesDate DESC";

// The font of the note text box.
struct NotesFont {
    QString name = QStringLiteral("宋体");
    QString size = QStringLiteral("12");
};
NotesFont loadNotesFont(const QString& iniPath);
bool saveNotesFont(const QString& iniPath, const NotesFont& f);

} // namespace qv::history
