#pragma once
// The program's open and save file dialogs, in one place so that tests can answer them.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace qv {

struct FileQuestion {
    bool save = false;   // a save dialog, which asks before overwriting
    QString caption;
    QString filters;     // Qt's form: "A (*.a);;B (*.b)"
    QString dir;         // where the dialog starts; empty for the last place

    static FileQuestion open(const QString& filters, const QString& caption = {}, const QString& dir = {})
    {
        return FileQuestion{false, caption, filters, dir};
    }
    static FileQuestion saveAs(const QString& caption, const QString& filters, const QString& dir = {})
    {
        return FileQuestion{true, caption, filters, dir};
    }
};

struct FileChoice {
    QString path;        // empty when cancelled
    QString filter;      // the filter chosen, as written in the question
    // The chosen filter's place among the question's filters (0 when unknown).
    int filterIndex(const FileQuestion& q) const;
};

using FileChooser = std::function<FileChoice(QWidget* parent, const FileQuestion& q)>;

FileChoice chooseFile(QWidget* parent, const FileQuestion& q);
// Tests answer the dialogs; an empty chooser restores the real ones.
void setFileChooser(FileChooser chooser);

// Joins filters given one by one into Qt's form.
QString joinFilters(const QStringList& filters);

} // namespace qv
