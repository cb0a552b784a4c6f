/*
 * Runs the modal dialog in which the user types, browses for or picks from a history the database
 * file to switch to, and returns the accepted name through the registered opener. The constructor
 * fills the list and the check box from disk before it connects their signals. A click in the list
 * or a browsed file only fills the edit line; BB_OKClick checks that text, saves the history and
 * accepts. Deletions stay in the list widget, noted in m_historyChanged, until then, while the
 * start-up marker is written at once when its box is clicked.
 */
#include "SelectDB.h"

#include "DbSwitch.h"
#include "FileChooser.h"
#include "MsgBox.h"
#include "Openings.h"
#include "Report.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::dbswitch {

void registerSelectDBOpener()
{
    qv::registerOpener<qv::OpenSelectDB>([](QWidget* parent, const qv::OpenSelectDB&) -> QString {
        qv::ui::Modal<TFSelectDB> d(parent);
        // The handle is tested once more after exec(), before it is dereferenced; a cancelled
        // dialog falls through to the empty string.
        if (d.exec() && d)
            return d->chosenFile();
        return {};
    });
}

} // namespace qv::dbswitch

struct TFSelectDB::Controls {
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnBrowse = nullptr;
    QListWidget* lstHis = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N_Delete = nullptr;
    QCheckBox* chkAutoShow = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Cancel = nullptr;
};

TFSelectDB::~TFSelectDB() = default;

TFSelectDB::TFSelectDB(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FSelectDB"_s);
    setWindowTitle(u"切换数据库"_s);
    // close box only
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(520, 360);

    d->Label1 = qv::ui::make<QLabel>(this, "Label1", u"小提示：共享目标文件夹，可方便的实现局域网数据库共享。"_s);
    d->Label2 = qv::ui::make<QLabel>(this, "Label2", u"系统的数据库文件为目标文件夹下的MassNote.mdb。"_s);
    d->edtFileName = qv::ui::make<QLineEdit>(this, "edtFileName");
    d->btnBrowse = qv::ui::make<QPushButton>(this, "btnBrowse", u"浏览(&B)"_s);
    d->lstHis = qv::ui::make<QListWidget>(this, "lstHis");
    d->lstHis->setContextMenuPolicy(Qt::CustomContextMenu);
    d->PopupMenu1 = qv::ui::named(new QMenu(this), "PopupMenu1");
    d->N_Delete = qv::ui::action(d->PopupMenu1, "N_Delete", u"删除(&D)"_s, this, &TFSelectDB::N_DeleteClick);
    d->chkAutoShow = qv::ui::make<QCheckBox>(this, "chkAutoShow", u"软件启动时自动打开该窗口"_s);
    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_Cancel = qv::ui::make<QPushButton>(this, "BB_Cancel", u"取消(&C)"_s);
    d->BB_OK->setDefault(true);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(d->edtFileName, 1);
    fileRow->addWidget(d->btnBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->chkAutoShow);
    buttons->addStretch(1);
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_Cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(d->Label1);
    box->addWidget(d->Label2);
    box->addLayout(fileRow);
    box->addWidget(d->lstHis, 1);
    box->addLayout(buttons);

    // the history and the marker as they are
    d->lstHis->addItems(qv::dbswitch::loadHistory());
    d->chkAutoShow->setChecked(qv::dbswitch::markerExists());
    // The list has just been read from disk, so nothing needs saving yet.
    m_historyChanged = false;
    updateDelete();

    connect(d->lstHis, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { d->edtFileName->setText(it->text()); });
    // Goes through the OK button, so a double-clicked entry meets the same check as a typed name.
    connect(d->lstHis, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
        d->edtFileName->setText(it->text());
        d->BB_OK->click();
    });
    connect(d->lstHis, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        updateDelete();
        // The position arrives in the coordinates of the list's viewport, not of the list itself,
        // so the viewport has to map it.
        d->PopupMenu1->popup(d->lstHis->viewport()->mapToGlobal(at));
    });
    // the user's clicks only: setChecked above made no marker
    connect(d->chkAutoShow, &QCheckBox::clicked, this, &TFSelectDB::chkAutoShowClick);
    connect(d->btnBrowse, &QPushButton::clicked, this, &TFSelectDB::btnBrowseClick);
    connect(d->BB_OK, &QPushButton::clicked, this, &TFSelectDB::BB_OKClick);
    connect(d->BB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSelectDB::updateDelete() { d->N_Delete->setEnabled(d->lstHis->count() > 0); }

void TFSelectDB::N_DeleteClick()
{
    if (d->lstHis->count() == 0)
        return;
    // The current row is -1 when no entry is current, even though the list has entries.
    const int row = d->lstHis->currentRow();
    if (row < 0)
        return;
    // takeItem() hands the item's ownership to the caller, so it must be deleted here. The history
    // on disk keeps the entry until BB_OKClick saves.
    delete d->lstHis->takeItem(row);
    m_historyChanged = true;
    updateDelete();
}

// Returns early when the marker was written or removed; otherwise it reports the failure and puts
// the box back. setChecked() emits no clicked(), so the correction does not call this slot again.
void TFSelectDB::chkAutoShowClick(bool on)
{
    if (qv::dbswitch::setMarker(on))
        return;
    if (!on) {
        qv::showMessage(u"delete error"_s, this);
    } else {
        qv::reportError(lcShell, this, u"无法建立文件："_s + qv::dbswitch::markerFile(), QString());
    }
    // the box shows what is on disk
    d->chkAutoShow->setChecked(qv::dbswitch::markerExists());
}

void TFSelectDB::btnBrowseClick()
{
    qv::FileQuestion q;
    q.caption = u"请选择数据库文件"_s;
    q.filters = qv::joinFilters({u"数据库文件 (*.MDB *.mdb)"_s, u"所有文件 (*)"_s});
    q.dir = u"MassNote.mdb"_s;
    const qv::FileChoice c = qv::chooseFile(this, q);
    // An empty path means no file was chosen: the text already in the edit line stays.
    if (!c.path.isEmpty())
        d->edtFileName->setText(c.path);
}

void TFSelectDB::BB_OKClick()
{
    // A refusal leaves the dialog open with the text untouched, so the user can correct it. From
    // here on c.file is used, not the raw edit text.
    const qv::dbswitch::Check c = qv::dbswitch::checkChoice(d->edtFileName->text());
    if (c.refusal != qv::dbswitch::Refusal::None) {
        qv::hintWarning(c.text, this);
        if (c.refusal == qv::dbswitch::Refusal::Empty)
            d->edtFileName->setFocus();
        return;
    }
    // the history: the name once, saved when it changed
    QStringList files;
    for (int i = 0; i < d->lstHis->count(); ++i)
        files << d->lstHis->item(i)->text();
    // The list widget gets the name only when addToHistory reports a change, so choosing an entry
    // that is already there adds no second row.
    if (qv::dbswitch::addToHistory(files, c.file)) {
        d->lstHis->addItem(c.file);
        m_historyChanged = true;
    }
    // The flag may also stem from an earlier deletion: deleting one entry and then choosing
    // another known one adds nothing, yet still saves. A failed save is only logged and leaves the
    // flag set; the switch goes on.
    if (m_historyChanged) {
        if (qv::dbswitch::saveHistory(files))
            m_historyChanged = false;
        else
            qCWarning(lcShell).noquote() << "database history not saved:" << qv::dbswitch::historyFile();
    }
    // Must be set before accept(), which ends exec() and lets the opener read chosenFile().
    m_chosen = c.file;
    accept();
}
