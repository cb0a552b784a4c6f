#include "TextBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QVariant>

namespace qv::ui {

QString boxText(const QString& text, bool multiLine)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == QChar::ParagraphSeparator || u == QChar::LineSeparator) {
            if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            if (multiLine)
                out += u'\n';
            continue;
        }
        if (u == u'\t' || !(u < 0x20 || (u >= 0x7f && u < 0xa0)))
            out += c;
    }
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

QString TextBox::fitted(const QString& text) const
{
    if (m_maxLength <= 0)
        return text;
    const qsizetype kept = toPlainText().size() - textCursor().selectedText().size();
    const qsizetype room = m_maxLength - kept;
    if (room <= 0)
        return {};
    if (text.size() <= room)
        return text;
    qsizetype n = room;
    if (text.at(n - 1).isHighSurrogate()) // never half a character
        --n;
    return text.left(n);
}

bool TextBox::canInsertFromMimeData(const QMimeData* source) const
{
    return source && !isReadOnly() && source->hasText() && !boxText(source->text(), true).isEmpty();
}

void TextBox::insertFromMimeData(const QMimeData* source)
{
    // Qt's own handling reads the first offered format without asking whether there is
    // one: an offer of no formats (a selection nobody owns) takes the program down
    if (!canInsertFromMimeData(source))
        return;
    const QString text = fitted(boxText(source->text(), true));
    if (!text.isEmpty())
        insertPlainText(text);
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
