/*
 * Turns a list file into editable text and back, in a small dialog with a save and a close button.
 * editList runs one round: setFileName loads the file, BB_saveClick splits the text, checks it and
 * writes it, and reject ends the dialog with the result gathered so far. Only after a successful
 * save does reloadCombo read the file again.
 */
#include "HowSendList.h"

#include "AppPaths.h"
#include "ListFile.h"
#include "MsgBox.h"
#include "TextBox.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::picklist {

QStringList linesOf(const QString& text)
{
    QString t = text;
    // The pairs go first: replacing a lone CR earlier would turn each CR LF into two breaks and so
    // add empty items.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.isEmpty())
        return {};
    QStringList lines = t.split(QLatin1Char('\n'));
    // "a\n\nb\n" splits into "a", "", "b", ""; only the last is dropped, the blank line inside
    // stays an item.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString textOf(const QStringList& lines)
{
    QString text = lines.join(QLatin1Char('\n'));
    // The items "a" and "" join to "a\n", which linesOf would read as "a" alone; with one more
    // break it gives both back.
    if (!lines.isEmpty() && lines.last().isEmpty())
        text += QLatin1Char('\n');
    return text;
}

int firstTooLong(const QStringList& lines, int maxLength)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].size() > maxLength)
            return i;
    return -1;
}

void reloadCombo(QComboBox* combo, const QString& fileName)
{
    if (!combo || !QFileInfo::exists(fileName))
        return;
    // Read before clear(), which empties the shown text too.
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(qv::loadListFile(fileName));
    // An editable box takes the text back even when the list no longer has it; a fixed one then
    // shows no item, as findText gives -1.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text));
}

} // namespace qv::picklist

struct TFHowSendList::Controls {
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* bb_exit = nullptr;
};

TFHowSendList::TFHowSendList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(QStringLiteral("FHowSendList"));
    setWindowTitle(QStringLiteral("维护列表"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(300, 360);

    d->Memo1 = new qv::ui::TextBox(this);
    d->Memo1->setObjectName(QStringLiteral("Memo1"));
    d->Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    d->BB_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    d->BB_save->setObjectName(QStringLiteral("BB_save"));
    d->BB_save->setAutoDefault(false);
    d->bb_exit = new QPushButton(QStringLiteral("关闭(&X)"), this);
    d->bb_exit->setObjectName(QStringLiteral("bb_exit"));
    d->bb_exit->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->bb_exit);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->Memo1);
    v->addLayout(buttons);

    // setPlainText raises textChanged as well, so m_loading keeps a load from counting as the
    // user's edit.
    connect(d->Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_changed = true;
    });
    connect(d->BB_save, &QPushButton::clicked, this, &TFHowSendList::BB_saveClick);
    connect(d->bb_exit, &QPushButton::clicked, this, &TFHowSendList::reject);
}

TFHowSendList::~TFHowSendList() = default;

void TFHowSendList::setFileName(const QString& sFileName)
{
    m_fileName = sFileName;
    if (QFileInfo::exists(sFileName)) {
        m_loading = true;
        d->Memo1->setPlainText(qv::picklist::textOf(qv::loadListFile(sFileName)));
        m_loading = false;
    }
    m_changed = false;
}

// Each early return leaves m_changed and the text as they are, so the user can correct the list
// and save again.
void TFHowSendList::BB_saveClick()
{
    if (!m_changed) {
        qv::showMessage(QStringLiteral("没有改动"), this);
        return;
    }
    const QStringList lines = qv::picklist::linesOf(d->Memo1->toPlainText());
    const int bad = qv::picklist::firstTooLong(lines, m_maxLength);
    if (bad >= 0) {
        qv::showMessage(lines[bad] + QStringLiteral("超过了%1个字符，请检查。").arg(m_maxLength), this);
        return;
    }
    if (m_fileName.isEmpty() || !qv::saveListFile(m_fileName, lines)) {
        qv::hintError(m_saveError, this);
        return;
    }
    qv::hintInfo(QStringLiteral("保存完成！"), this);
    m_changed = false;
    // The dialog stays open after a save. Nothing sets this back, so a later failed save or
    // dropped edit still closes as Accepted.
    m_result = QDialog::Accepted;
}

void TFHowSendList::setItemRules(int maxLength, const QString& saveError)
{
    m_maxLength = maxLength;
    m_saveError = saveError;
}

// Escape and the title bar's close button end up here too, so they report an earlier save just as
// the close button does.
void TFHowSendList::reject() { done(m_result); }

bool TFHowSendList::editList(QWidget* owner, const QString& listFile, const QString& caption, QComboBox* combo)
{
    auto* dlg = new TFHowSendList(owner);
    const QString path = qv::programFolder() + listFile;
    dlg->setFileName(path);
    dlg->setWindowTitle(caption);
    const bool saved = dlg->exec() == QDialog::Accepted;
    delete dlg;
    if (saved)
        qv::picklist::reloadCombo(combo, path);
    return saved;
}
