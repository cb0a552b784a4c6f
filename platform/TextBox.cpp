#include "TextBox.h"
#include "BoxHint.h"
#include "OfferedText.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QVariant>

#include <algorithm>

namespace qv::ui {

QString boxText(const QString& text, bool multiLine, qsizetype most, bool* cut)
{
    QString out;
    out.reserve(most >= 0 ? std::min(most, text.size()) : text.size());
    bool full = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        QChar kept = c;
        if (u == u'\r' || u == u'\n' || u == QChar::ParagraphSeparator || u == QChar::LineSeparator) {
            if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            if (!multiLine)
                continue;
            kept = u'\n';
        } else if (u != u'\t' && (u < 0x20 || (u >= 0x7f && u < 0xa0))) {
            continue;
        }
        if (most >= 0 && out.size() >= most) {
            full = true;
            break;
        }
        out += kept;
    }
    if (full && !out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1); // never half a character
    if (cut)
        *cut = full;
    return out;
}

QHash<QString, QString> boundCaptions(const QWidget* window, const QString& table)
{
    QHash<QString, QString> out;
    if (!window)
        return out;
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (w->property("qvTable").toString().compare(table, Qt::CaseInsensitive) == 0)
            out.insert(w->property("qvColumn").toString().toLower(), w->property("qvCaption").toString());
    return out;
}

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {}

qsizetype TextBox::room() const
{
    if (m_maxLength <= 0)
        return -1;
    const qsizetype kept = toPlainText().size() - textCursor().selectedText().size();
    return std::max<qsizetype>(0, m_maxLength - kept);
}

QString TextBox::fitted(const QString& text) const
{
    const qsizetype left = room();
    if (left < 0 || text.size() <= left)
        return text;
    qsizetype n = left;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) // never half a character
        --n;
    return text.left(n);
}

bool TextBox::canInsertFromMimeData(const QMimeData* source) const
{
    // what is offered, not the text itself: a drag asks at every move, and another
    // program's text is fetched from it each time it is read
    return source && !isReadOnly() && source->hasText();
}

void TextBox::insertFromMimeData(const QMimeData* source)
{
    // Qt's own handling reads the first offered format without asking whether there is
    // one: an offer of no formats (a selection nobody owns) takes the program down
    if (!canInsertFromMimeData(source))
        return;
    // the text is fetched once, and cut to the room the box has before anything else
    // works on it
    const qsizetype left = room();
    bool cut = false;
    const QString text = offeredText(source, true, left, &cut);
    if (!text.isEmpty())
        insertPlainText(text);
    if (cut)
        showBoxHint(this, pasteCutText(m_maxLength));
}

void TextBox::pasteFrom(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    if (const QMimeData* offer = QGuiApplication::clipboard()->mimeData(mode))
        insertFromMimeData(offer);
    ensureCursorVisible();
}

void TextBox::keyPressEvent(QKeyEvent* e)
{
    if (isReadOnly() || e->matches(QKeySequence::Paste)) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const bool lineBreak = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
                           && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QString typed = e->text();
    const bool inserts = lineBreak || (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\t')
                                       && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)));
    if (!inserts) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const QString wanted = lineBreak ? QStringLiteral("\n") : boxText(typed, true);
    const QString text = fitted(wanted);
    if (text == wanted && (lineBreak || wanted == typed)) { // as Qt would insert it
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    if (!text.isEmpty())
        insertPlainText(text);
    e->accept();
}

void TextBox::inputMethodEvent(QInputMethodEvent* e)
{
    const QString commit = e->commitString();
    if (commit.isEmpty() || isReadOnly()) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    const QString text = fitted(boxText(commit, true));
    if (text == commit) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent kept(e->preeditString(), e->attributes());
    kept.setCommitString(text, e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&kept);
    e->setAccepted(kept.isAccepted());
}

} // namespace qv::ui
