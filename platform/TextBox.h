#pragma once
// The program's multi-line text box. Every way text reaches a multi-line box from the
// clipboard, the selection or another program (the paste keys of every keyboard scheme,
// the middle click, the context menu, a drop) ends in the box's insertFromMimeData, and
// a drag asks canInsertFromMimeData first; this box answers both itself. What it takes is
// the offered plain text, fetched once (another program's on the clipboard or the
// selection only as far as the room its limit leaves, OfferedText.h), cut to that room and
// cleaned as a text box stores text (no control character but tab and line breaks); a text cut says
// so under the box (BoxHint.h); a drag is judged by the formats offered alone, never by
// fetching the text; an offer with no such text (no
// formats at all, as from a selection nobody owns, a picture only, HTML only, an empty
// text) changes nothing and keeps the selection. Typed and input-method text is held to
// the same rules. Every multi-line box the program makes is one of these (a compiler-read
// check keeps it so); the application-wide paste guard covers Qt's own boxes.
#include <QClipboard>
#include <QPlainTextEdit>

#include <QHash>

class QMimeData;

namespace qv::ui {

// The text a box stores of the text: control characters left out, except tab and,
// where the box has lines, line feeds (a carriage return, alone or before a line feed,
// becomes a line feed; a one-line box drops line breaks). With most >= 0, no more than
// most characters of it (never half of one): *cut then tells whether more would have
// followed.
QString boxText(const QString& text, bool multiLine, qsizetype most = -1, bool* cut = nullptr);

// The captions of the text boxes of the window (and its children) bound to columns of
// the table (bindColumn, shell/BoxColumns.h): column in lower case → caption.
QHash<QString, QString> boundCaptions(const QWidget* window, const QString& table);

class TextBox : public QPlainTextEdit {
public:
    explicit TextBox(QWidget* parent = nullptr);

    // The most characters (UTF-16 code units) the box takes from the user; 0: no limit.
    // What the program puts in it is not cut.
    void setMaxLength(int n) { m_maxLength = n < 0 ? 0 : n; }
    int maxLength() const { return m_maxLength; }
    // Pastes what the clipboard or the selection offers, as the paste keys do.
    void pasteFrom(QClipboard::Mode mode);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    // The characters the box has room for with the selection replaced; -1: no limit.
    qsizetype room() const;
    // The part of text (already cleaned) that fits the room left with the selection replaced.
    QString fitted(const QString& text) const;

    int m_maxLength = 0;
};

} // namespace qv::ui
