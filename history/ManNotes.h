#pragma once
// The notebook "记事本": the user's own notes filed in folders. The folder tree
// under "我的记事本" on the left (its items carry the folders' ids), the notes of
// the chosen folder or of a search on the right; TFEditNotesDes edits a note and
// TFEditNotesType a folder. Opened modally from the navigation hub.
#include "NotesRules.h"

#include <QDialog>
#include <QSqlDatabase>

#include <memory>

class TFManNotes : public QDialog {
    Q_OBJECT
public:
    explicit TFManNotes(QWidget* parent = nullptr);
    ~TFManNotes() override;

    // The chosen folder's id, -1 when the root is selected.
    int chosenFolder() const { return FTypeId; }
    // Exports the list to that file (.xls or .txt); true when it was written.
    bool exportTo(const QString& path);

public slots:
    void TV_ClassLevelClick();
    void BB_queryClick();
    void BB_appendClick();
    void BB_editClick();
    void BB_deleteClick();
    void BB_exportClick();
    void BB_exitClick();
    void addFolderClick();
    void editFolderClick();
    void deleteFolderClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls;
    std::unique_ptr<Controls> d;

    void buildControls();
    void buildTree();
    void selectFolder(int notesTypeId);
    int selectedFolder() const;
    bool openList(const qv::history::NotesFilter& f);
    void reloadList();
    // A notebook notice: the folders and the notes again, the shown folder and the
    // current note kept while they exist.
    void notebookChanged();
    void updateCount();
    void updateMenus();

    QSqlDatabase m_db;
    int FTypeId = -1;
    qv::history::NotesFilter m_filter;
};

// The note editor "编辑记事".
class TFEditNotesDes : public QDialog {
    Q_OBJECT
public:
    explicit TFEditNotesDes(QWidget* parent = nullptr);
    ~TFEditNotesDes() override;

    // The folder of a new note.
    void setNotesType(int iTypeId) { FTypeId = iTypeId; }
    // Opens the stored note with that id; false when there is none.
    bool EditState(qint64 notesDesId);
    qint64 noteId() const { return FNoteId; }

public slots:
    void BB_appendClick();
    void BB_SaveClick();
    void BB_exitClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls;
    std::unique_ptr<Controls> d;
    void applyFontName();
    void applyFontSize();
    void fontEdited();

    QSqlDatabase m_db;
    int FTypeId = -1;
    qint64 FNoteId = 0;
    std::optional<qv::history::Note> m_loaded; // the note as loaded or last saved
    bool FSaved = false;
    bool FFontChanged = false;
};

// The folder editor "编辑记事本文件夹".
class TFEditNotesType : public QDialog {
    Q_OBJECT
public:
    explicit TFEditNotesType(QWidget* parent = nullptr);
    ~TFEditNotesType() override;

    // Opens the folder with that id; false when there is none.
    bool EditState(int notesTypeId);
    int folderId() const { return FTypeId; }

public slots:
    void BB_appendClick();
    void BB_SaveClick();
    void BB_exitClick();
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct Controls;
    std::unique_ptr<Controls> d;

    QSqlDatabase m_db;
    int FTypeId = 0;
    QString m_loadedName; // the stored folder's name as loaded or last saved
    bool FSaved = false;
};
