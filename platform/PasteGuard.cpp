#include "PasteGuard.h"
#include "BoxHint.h"
#include "OfferedText.h"
#include "TextBox.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>

namespace qv::ui {

namespace {

// The paste entry of a text box's own context menu: Qt names it in the menus of the
// multi-line boxes; a line edit's shows the paste key after a tab.
bool isPasteEntry(const QAction* a)
{
    if (a->objectName() == QLatin1StringView("edit-paste"))
        return true;
    const QString key = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    return !key.isEmpty() && a->text().section(QLatin1Char('\t'), 1) == key;
}

// Disables the paste entry of a box's context menu while the clipboard is empty.
void guardMenu(QMenu* menu)
{
    QWidget* box = pasteTarget(menu->parentWidget());
    if (!box)
        return;
    for (QAction* a : menu->actions())
        if (isPasteEntry(a) && clipboardHoldsNothing(QClipboard::Clipboard, box))
            a->setEnabled(false);
}

// Which of the two the paste key reads: Qt's boxes paste the selection for
// Ctrl+Shift+Insert where there is one (X11), the clipboard for every other paste key.
QClipboard::Mode pasteSourceOf(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Insert && mods == (Qt::ControlModifier | Qt::ShiftModifier)
        && QGuiApplication::clipboard()->supportsSelection())
        return QClipboard::Selection;
    return QClipboard::Clipboard;
}

// The part of an offered text a line box takes: cleaned as a line box stores text and
// cut to the room the box's limit leaves with its selection replaced, read no further
// (*cutAt: the limit when it was cut, else 0).
QString lineText(QLineEdit* line, const QMimeData* offer, int* cutAt, bool replacesSelection = true)
{
    const int own = line->property("qvMaxLength").toInt();
    const int most = own > 0 ? std::min(own, line->maxLength()) : line->maxLength();
    // a box with an input mask fills its places with what is pasted: the mask's length
    const qsizetype kept =
        line->inputMask().isEmpty() ? line->text().size() - (replacesSelection ? line->selectedText().size() : 0) : 0;
    bool cut = false;
    const QString text = offeredText(offer, false, std::max<qsizetype>(0, most - kept), &cut);
    *cutAt = cut ? most : 0;
    return text;
}

// Puts the text in at the cursor, as a paste does; a cut is told under the box after
// the change (which hides an earlier hint).
void insertIntoLine(QLineEdit* line, const QString& text, int cutAt)
{
    if (!text.isEmpty())
        line->insert(text);
    if (cutAt > 0)
        showBoxHint(line, pasteCutText(cutAt));
}

// A paste into a line box as Qt's own makes it, the offer fetched once and cut before
// the box sees it; an offer of nothing, or of nothing the box stores, changes nothing.
void pasteIntoLine(QLineEdit* line, QClipboard::Mode mode)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || data->formats().isEmpty() || !data->hasText())
        return;
    int cutAt = 0;
    const QString text = lineText(line, data, &cutAt);
    insertIntoLine(line, text, cutAt);
}

// The step a spin box allows, which only its own class and subclasses may ask.
struct SpinSteps : QAbstractSpinBox {
    static StepEnabled of(const QAbstractSpinBox* spin) { return (spin->*(&SpinSteps::stepEnabled))(); }
};

// An entry of a line box's menu as Qt words it, with the key after a tab.
QAction* menuEntry(QMenu* menu, const QString& text, QKeySequence::StandardKey key, const char* icon, bool enabled)
{
    QString caption = text;
    if (key != QKeySequence::UnknownKey && !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
        caption += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* a = menu->addAction(caption);
    a->setEnabled(enabled);
    if (const QIcon i = QIcon::fromTheme(QString::fromLatin1(icon)); !i.isNull())
        a->setIcon(i);
    return a;
}

// The context menu of an editable line box (of a spin box, when given), with Qt's
// entries in Qt's words. Qt's own reads the whole offered text to enable its paste
// entry and again to paste it; here the entry is enabled by the formats offered and
// pastes through the guard, which reads the offer once, when it is chosen.
QMenu* lineBoxMenu(QLineEdit* line, QAbstractSpinBox* spin)
{
    auto* menu = new QMenu(line);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const bool shown = line->echoMode() == QLineEdit::Normal;
    const bool selected = line->hasSelectedText();
    QObject::connect(menuEntry(menu, QLineEdit::tr("&Undo"), QKeySequence::Undo, "edit-undo", line->isUndoAvailable()),
                     &QAction::triggered, line, &QLineEdit::undo);
    QObject::connect(menuEntry(menu, QLineEdit::tr("&Redo"), QKeySequence::Redo, "edit-redo", line->isRedoAvailable()),
                     &QAction::triggered, line, &QLineEdit::redo);
    menu->addSeparator();
    QObject::connect(menuEntry(menu, QLineEdit::tr("Cu&t"), QKeySequence::Cut, "edit-cut", selected && shown),
                     &QAction::triggered, line, &QLineEdit::cut);
    QObject::connect(menuEntry(menu, QLineEdit::tr("&Copy"), QKeySequence::Copy, "edit-copy", selected && shown),
                     &QAction::triggered, line, &QLineEdit::copy);
    QAction* paste = menuEntry(menu, QLineEdit::tr("&Paste"), QKeySequence::Paste, "edit-paste",
                               !clipboardHoldsNothing(QClipboard::Clipboard, line));
    QObject::connect(paste, &QAction::triggered, line, [line] { pasteIntoLine(line, QClipboard::Clipboard); });
    QObject::connect(menuEntry(menu, QLineEdit::tr("Delete"), QKeySequence::UnknownKey, "edit-delete",
                               !line->text().isEmpty() && selected),
                     &QAction::triggered, line, &QLineEdit::del);
    menu->addSeparator();
    const bool all = !line->text().isEmpty() && line->selectedText().size() == line->text().size();
    if (!spin) {
        QObject::connect(menuEntry(menu, QLineEdit::tr("Select All"), QKeySequence::SelectAll, "edit-select-all",
                                   !line->text().isEmpty() && !all),
                         &QAction::triggered, line, &QLineEdit::selectAll);
        return menu;
    }
    QObject::connect(menu->addAction(QAbstractSpinBox::tr("&Select All")), &QAction::triggered, spin,
                     &QAbstractSpinBox::selectAll);
    menu->addSeparator();
    const QAbstractSpinBox::StepEnabled steps = SpinSteps::of(spin);
    QAction* up = menu->addAction(QAbstractSpinBox::tr("&Step up"));
    up->setEnabled(steps.testFlag(QAbstractSpinBox::StepUpEnabled));
    QObject::connect(up, &QAction::triggered, spin, [spin] { spin->stepBy(1); });
    QAction* down = menu->addAction(QAbstractSpinBox::tr("Step &down"));
    down->setEnabled(steps.testFlag(QAbstractSpinBox::StepDownEnabled));
    QObject::connect(down, &QAction::triggered, spin, [spin] { spin->stepBy(-1); });
    menu->addSeparator();
    return menu;
}

// Shows the menu of the line box or spin box the event opens Qt's menu of, in its place;
// false for any other widget (a read-only box's menu reads nothing).
bool showLineBoxMenu(QWidget* w, const QContextMenuEvent* e)
{
    if (w->contextMenuPolicy() != Qt::DefaultContextMenu)
        return false;
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    auto* spin = qobject_cast<QAbstractSpinBox*>(w);
    if (spin)
        line = spin->isReadOnly() ? nullptr : spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (!line || line->isReadOnly())
        return false;
    QMenu* menu = lineBoxMenu(line, spin);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint at = e->reason() == QContextMenuEvent::Mouse || !spin
                          ? e->globalPos()
                          : w->mapToGlobal(QPoint(e->pos().x(), 0)) + QPoint(w->width() / 2, w->height() / 2);
    menu->popup(at);
    return true;
}

class PasteGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress: {
            if (!o->isWidgetType())
                return false;
            if (auto* menu = qobject_cast<QMenu*>(o)) {
                guardMenu(menu); // Enter, Space or the entry's letter may choose it
                return false;
            }
            const auto* key = static_cast<QKeyEvent*>(e);
            if (!key->matches(QKeySequence::Paste))
                return false;
            QWidget* box = pasteTarget(static_cast<QWidget*>(o));
            if (!box)
                return false;
            // the paste of a line box and of the program's multi-line box is made here,
            // with the offer fetched once; the key goes no further (a multi-line box that
            // handled it with its selection kept would take the X selection)
            if (auto* line = qobject_cast<QLineEdit*>(box)) {
                pasteIntoLine(line, pasteSourceOf(key));
                return true;
            }
            if (auto* memo = dynamic_cast<TextBox*>(box)) {
                memo->pasteFrom(pasteSourceOf(key));
                return true;
            }
            return clipboardHoldsNothing(pasteSourceOf(key), box);
        }
        case QEvent::MouseButtonRelease: {
            if (!o->isWidgetType())
                return false;
            if (auto* menu = qobject_cast<QMenu*>(o)) {
                guardMenu(menu);
                return false;
            }
            if (static_cast<QMouseEvent*>(e)->button() != Qt::MiddleButton
                || !QGuiApplication::clipboard()->supportsSelection())
                return false;
            QWidget* box = pasteTarget(static_cast<QWidget*>(o));
            if (!box)
                return false;
            // the press put the cursor where the click was; the selection goes there
            if (auto* line = qobject_cast<QLineEdit*>(box); line && o == line) {
                line->deselect();
                pasteIntoLine(line, QClipboard::Selection);
                return true;
            }
            return clipboardHoldsNothing(QClipboard::Selection, box);
        }
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(o))
                guardMenu(menu);
            return false;
        case QEvent::ContextMenu:
            return o->isWidgetType() && showLineBoxMenu(static_cast<QWidget*>(o), static_cast<QContextMenuEvent*>(e));
        case QEvent::Polish:
            if (auto* line = qobject_cast<QLineEdit*>(o))
                guardLineBox(line);
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // a line box replaces its selection with whatever text a drop offers, an
            // empty one too (a multi-line box of the program asks itself). A drag is
            // judged by the formats it offers: another program's text is fetched from
            // it every time it is read, so only the drop reads it, once
            if (!o->isWidgetType())
                return false;
            auto* line = qobject_cast<QLineEdit*>(pasteTarget(static_cast<QWidget*>(o)));
            if (!line)
                return false;
            auto* drop = static_cast<QDropEvent*>(e);
            const QMimeData* data = drop->mimeData();
            if (!data || !data->hasText()) {
                e->ignore();
                return true;
            }
            if (e->type() != QEvent::Drop || drop->source())
                return false; // a drag within the program: Qt's own, its text is at hand
            // a drop goes where it is let go; the selected text stays
            int cutAt = 0;
            const QString text = lineText(line, data, &cutAt, false);
            if (text.isEmpty() && cutAt == 0) { // nothing a line box stores
                e->ignore();
                return true;
            }
            line->deselect();
            line->setCursorPosition(line->cursorPositionAt(line->mapFrom(static_cast<QWidget*>(o), drop->position().toPoint())));
            insertIntoLine(line, text, cutAt);
            line->setFocus(Qt::MouseFocusReason);
            drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

bool clipboardHoldsNothing(QClipboard::Mode mode, const QWidget* box)
{
    // the formats offered, never the text: another program's text is fetched from it
    // each time it is read (megabytes, seconds); a box asked to paste an empty text
    // leaves itself as it was
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || data->formats().isEmpty())
        return true;
    if (data->hasText())
        return false;
    const auto* rich = qobject_cast<const QTextEdit*>(box);
    return !(rich && rich->acceptRichText() && (data->hasHtml() || data->hasImage()));
}

QWidget* pasteTarget(QWidget* w)
{
    if (!w)
        return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->isReadOnly() ? nullptr : line;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->isReadOnly() ? nullptr : plain;
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return text->isReadOnly() ? nullptr : text;
    // a spin box and a combo box hand their keys on to their line edit themselves
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin->isReadOnly() ? nullptr : pasteTarget(spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly));
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->isEditable() ? pasteTarget(combo->lineEdit()) : nullptr;
    // a multi-line box takes its clicks on its viewport
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
        if (qobject_cast<QPlainTextEdit*>(area) || qobject_cast<QTextEdit*>(area))
            return pasteTarget(area);
    return nullptr;
}

bool pasteInto(QWidget* box)
{
    QWidget* target = pasteTarget(box);
    if (!target || clipboardHoldsNothing(QClipboard::Clipboard, target))
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(target))
        pasteIntoLine(line, QClipboard::Clipboard);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        plain->paste();
    else if (auto* text = qobject_cast<QTextEdit*>(target))
        text->paste();
    return true;
}

void guardLineBox(QLineEdit* line)
{
    if (!line || line->property("qvGuarded").toBool())
        return;
    line->setProperty("qvGuarded", true);
    line->setProperty("qvShown", line->text());
    // the text as it was before an edit: the edit's own change is told after textEdited.
    // A cleaned edit is told twice: the clean text first (the setText below), then, as
    // the edit ends, the text as the user offered it; that late telling is answered with
    // the text the box holds, so that whoever follows the box's text (a dialog keeping
    // its value, a window's own copy) ends with what the box shows.
    QObject::connect(line, &QLineEdit::textChanged, line, [line](const QString& t) {
        if (t != line->text()) {
            Q_EMIT line->textChanged(line->text());
            return;
        }
        line->setProperty("qvShown", t);
    });
    QObject::connect(line, &QLineEdit::textEdited, line, [line](const QString& text) {
        const QString before = line->property("qvShown").toString();
        int cursor = line->cursorPosition();
        QString kept = boxText(text, false);
        cursor -= int(text.left(cursor).size() - boxText(text.left(cursor), false).size());
        const int limit = line->property("qvMaxLength").toInt();
        // a text the program set longer than the limit stays; the user only adds nothing to it
        const qsizetype allowed = std::max<qsizetype>(limit, before.size());
        if (limit > 0 && kept.size() > allowed) {
            qsizetype from = std::max<qsizetype>(0, cursor - (kept.size() - allowed));
            if (from > 0 && from < kept.size() && kept.at(from).isLowSurrogate())
                --from; // never half a character
            kept.remove(from, cursor - from);
            cursor = int(from);
        }
        if (kept == text)
            return;
        line->setText(kept);
        line->setModified(true); // the user's edit still
        line->setCursorPosition(cursor);
    });
}

void setLineBoxLimit(QLineEdit* line, int maxLength)
{
    guardLineBox(line);
    line->setProperty("qvMaxLength", maxLength);
}

void installPasteGuard()
{
    static QPointer<PasteGuard> guard;
    if (guard || !qApp)
        return;
    guard = new PasteGuard(qApp);
    qApp->installEventFilter(guard);
}

} // namespace qv::ui
