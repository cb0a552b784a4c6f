/*
 * Stores and reads the notebook's folders and notes through fixed SQL statements and builds the
 * query its list shows. An id of 0 makes a save insert the row and hand the new id back in the
 * caller's object; other ids update. A caller that passes what it loaded gets a conflict check
 * through db::writeLoadedRow, so two users do not silently overwrite each other. notesQuery only
 * builds SQL text and parameters and leaves running them to its caller.
 */
#include "NotesRules.h"

#include "Db.h"
#include "LoadedRow.h"
#include "IniFile.h"
#include "Statement.h"

#include <QFileInfo>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::history {

namespace {

const db::Statement kFolders{"notes.folders",
                             u"select NotesTypeId, NotesTypeName from S_NotesType order by NotesTypeId"};
const db::Statement kFolderById{"notes.folderById",
                                u"select NotesTypeId, NotesTypeName from S_NotesType where NotesTypeId = ?"};
const db::Statement kInsertFolder{"notes.insertFolder", u"insert into S_NotesType (NotesTypeName) values (?)"};
const db::Statement kRenameFolder{"notes.renameFolder",
                                  u"update S_NotesType set NotesTypeName = ? where NotesTypeId = ?"};
const db::Statement kNotesInFolder{"notes.notesInFolder",
                                   u"select count(*) from S_NotesDes where NotesTypeId = ?"};
const db::Statement kDeleteFolder{"notes.deleteFolder", u"delete from S_NotesType where NotesTypeId = ?"};
const db::Statement kNoteById{
    "notes.noteById",
    u"select NotesDesId, NotesTypeId, NotesDate, NotesSubject, NotesDes from S_NotesDes where NotesDesId = ?"};
const db::Statement kInsertNote{
    "notes.insertNote",
    u"insert into S_NotesDes (NotesTypeId, NotesDate, NotesSubject, NotesDes) values (?, ?, ?, ?)"};
const db::Statement kDeleteNote{"notes.deleteNote", u"delete from S_NotesDes where NotesDesId = ?"};
// notesQuery appends its where clause to this text, so it must stay free of a condition or an
// order of its own.
const db::Statement kAllNotes{"notes.all", u"select * from S_NotesDes"};
const db::Statement kFolderNotes{"notes.ofFolder", u"select * from S_NotesDes where NotesTypeId = ?"};

// An invalid date is bound as a NULL of text type, so a note without a date does not store an
// empty string.
QVariant noteDateValue(const QDateTime& dt)
{
    return dt.isValid() ? QVariant(db::toDbText(dt)) : QVariant(QMetaType::fromType<QString>());
}

} // namespace

QList<NotesFolder> loadFolders(const QSqlDatabase& db)
{
    QList<NotesFolder> out;
    QSqlQuery q = db::run(db, kFolders);
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

std::optional<NotesFolder> loadFolder(const QSqlDatabase& db, int notesTypeId)
{
    QSqlQuery q = db::run(db, kFolderById, {notesTypeId});
    if (!q.next())
        return std::nullopt;
    return NotesFolder{q.value(0).toInt(), q.value(1).toString()};
}

const QString kStaleFolderText = u"该文件夹已被其他用户修改，请重新打开后再修改。"_s;

void saveFolder(const QSqlDatabase& db, NotesFolder& f, const std::optional<QString>& loadedName)
{
    if (f.NotesTypeId == 0) {
        QSqlQuery q = db::run(db, kInsertFolder, {f.NotesTypeName});
        f.NotesTypeId = q.lastInsertId().toInt();
        return;
    }
    // With the loaded name at hand the update goes through only while the row still holds it:
    // loaded as A and now B, the save fails if another user has made it C in the meantime.
    if (loadedName) {
        db::writeLoadedRow(db, u"S_NotesType"_s, u"NotesTypeId"_s, f.NotesTypeId,
                           {{u"NotesTypeName"_s, *loadedName, f.NotesTypeName}}, kStaleFolderText,
                           u"记事本文件夹已不存在。"_s);
        return;
    }
    QSqlQuery q = db::run(db, kRenameFolder, {f.NotesTypeName, f.NotesTypeId});
    if (q.numRowsAffected() != 1)
        throw db::DbError(u"记事本文件夹已不存在。"_s, db::DbError::Kind::Statement, 0, kRenameFolder.sql());
}

FolderDelete deleteFolder(const QSqlDatabase& db, int notesTypeId)
{
    db::Transaction t(db);
    // a note filed in it while the question was open keeps the folder
    if (db::scalar(db, kNotesInFolder, {notesTypeId}).toLongLong() > 0) {
        t.commit(); // nothing written; a caller's transaction goes on
        return FolderDelete::HasNotes;
    }
    QSqlQuery q = db::run(db, kDeleteFolder, {notesTypeId});
    const bool gone = q.numRowsAffected() == 1;
    t.commit();
    return gone ? FolderDelete::Deleted : FolderDelete::Missing;
}

std::optional<Note> loadNote(const QSqlDatabase& db, qint64 notesDesId)
{
    QSqlQuery q = db::run(db, kNoteById, {notesDesId});
    if (!q.next())
        return std::nullopt;
    Note n;
    n.NotesDesId = q.value(0).toLongLong();
    n.NotesTypeId = q.value(1).isNull() ? -1 : q.value(1).toInt();
    // A date that is null, empty or unreadable leaves NotesDate invalid; the note itself still
    // loads.
    if (!q.value(2).isNull() && !q.value(2).toString().isEmpty()) {
        bool ok = false;
        const QDateTime dt = db::parseDateTime(q.value(2), &ok);
        if (ok)
            n.NotesDate = dt;
    }
    n.NotesSubject = q.value(3).toString();
    n.NotesDes = q.value(4).toString();
    return n;
}

const QString kStaleNoteText = u"该记事已被其他用户修改，请重新打开后再修改。"_s;

void saveNote(const QSqlDatabase& db, Note& n, const std::optional<Note>& loaded)
{
    if (n.NotesDesId == 0) {
        QSqlQuery q = db::run(db, kInsertNote, {n.NotesTypeId, noteDateValue(n.NotesDate), n.NotesSubject, n.NotesDes});
        n.NotesDesId = q.lastInsertId().toLongLong();
        return;
    }
    // The values must stand in the order of the column names passed below, as the two lists are
    // matched by position.
    const auto values = [](const Note& x) {
        return QVariantList{x.NotesTypeId, noteDateValue(x.NotesDate), x.NotesSubject, x.NotesDes};
    };
    QList<db::LoadedColumn> columns =
        db::loadedColumns({u"NotesTypeId"_s, u"NotesDate"_s, u"NotesSubject"_s, u"NotesDes"_s},
                          loaded ? values(*loaded) : QVariantList(), values(n));
    // Without a loaded note there is nothing to compare with, so the check is turned off for each
    // column and the update writes them all.
    if (!loaded)
        for (db::LoadedColumn& c : columns)
            c.checked = false;
    db::writeLoadedRow(db, u"S_NotesDes"_s, u"NotesDesId"_s, n.NotesDesId, columns, kStaleNoteText, u"记事已不存在。"_s);
}

bool deleteNote(const QSqlDatabase& db, qint64 notesDesId)
{
    if (db::run(db, kDeleteNote, {notesDesId}).numRowsAffected() != 1)
        return false;
    return true;
}

NotesQuery notesQuery(const NotesFilter& f)
{
    // Outside a search only the folder counts; from, to and text are ignored. In a search it is
    // the folder that is ignored.
    if (!f.search) {
        if (f.folder)
            return {kFolderNotes.sql(), {*f.folder}};
        return {kAllNotes.sql(), {}};
    }
    // Conditions and parameters grow side by side, since the placeholders are bound by position.
    // For example, from 5 March to 7 March with a text gives four parameters: the two dates, then
    // the pattern twice.
    QStringList where;
    NotesQuery out;
    if (f.from) {
        where << u"NotesDate >= ?"_s;
        out.params << db::toDbText(QDateTime(*f.from, QTime(0, 0)));
    }
    if (f.to) {
        where << u"NotesDate <= ?"_s;
        // The last second of the day makes the end day count in full: with to = 7 March a note of
        // 18:20 that day is found. A note with a NULL date fails either date condition.
        out.params << db::toDbText(QDateTime(*f.to, QTime(23, 59, 59)));
    }
    const QString text = f.text.trimmed();
    if (!text.isEmpty()) {
        const QString pattern = u'%' + db::likeEscape(text) + u'%';
        where << u"((NotesSubject like ? escape '\\') or (NotesDes like ? escape '\\'))"_s;
        out.params << pattern << pattern;
    }
    out.sql = kAllNotes.sql();
    if (!where.isEmpty())
        out.sql += u" where "_s + where.join(u" and "_s);
    return out;
}

NotesFont loadNotesFont(const QString& iniPath)
{
    NotesFont f;
    if (!QFileInfo::exists(iniPath))
        return f;
    const IniFile ini(iniPath);
    f.name = ini.readString(u"Default"_s, u"FontName"_s, f.name);
    f.size = ini.readString(u"Default"_s, u"FontSize"_s, f.size);
    return f;
}

bool saveNotesFont(const QString& iniPath, const NotesFont& f)
{
    IniFile ini(iniPath);
    // The size is written only when the name was, and false tells that one of the two failed.
    return ini.writeString(u"Default"_s, u"FontName"_s, f.name) && ini.writeString(u"Default"_s, u"FontSize"_s, f.size);
}

} // namespace qv::history
