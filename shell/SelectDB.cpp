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
        if (d.exec() && d)
            return d->chosenFile();
        return {};
    });
}

} // namespace qv::dbswitch

TFSelectDB::TFSelectDB(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FSelectDB"_s);
    setWindowTitle(u"切换数据库"_s);
    // close box only
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(520, 360);

    Label1 = qv::ui::make<QLabel>(this, "Label1", u"小提示：共享目标文件夹，可方便的实现局域网数据库共享。"_s);
    Label2 = qv::ui::make<QLabel>(this, "Label2", u"系统的数据库文件为目标文件夹下的MassNote.mdb。"_s);
    edtFileName = qv::ui::make<QLineEdit>(this, "edtFileName");
    btnBrowse = qv::ui::make<QPushButton>(this, "btnBrowse", u"浏览(&B)"_s);
    lstHis = qv::ui::make<QListWidget>(this, "lstHis");
    lstHis->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = qv::ui::named(new QMenu(this), "PopupMenu1");
    N_Delete = qv::ui::action(PopupMenu1, "N_Delete", u"删除(&D)"_s, this, &TFSelectDB::N_DeleteClick);
    chkAutoShow = qv::ui::make<QCheckBox>(this, "chkAutoShow", u"软件启动时自动打开该窗口"_s);
    BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    BB_Cancel = qv::ui::make<QPushButton>(this, "BB_Cancel", u"取消(&C)"_s);
    BB_OK->setDefault(true);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edtFileName, 1);
    fileRow->addWidget(btnBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkAutoShow);
    buttons->addStretch(1);
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Label1);
    box->addWidget(Label2);
    box->addLayout(fileRow);
    box->addWidget(lstHis, 1);
    box->addLayout(buttons);

    // the history and the marker as they are
    lstHis->addItems(qv::dbswitch::loadHistory());
    chkAutoShow->setChecked(qv::dbswitch::markerExists());
    m_historyChanged = false;
    updateDelete();

    connect(lstHis, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { edtFileName->setText(it->text()); });
    connect(lstHis, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
        edtFileName->setText(it->text());
        BB_OK->click();
    });
    connect(lstHis, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        updateDelete();
        PopupMenu1->popup(lstHis->viewport()->mapToGlobal(at));
    });
    // the user's clicks only: setChecked above made no marker
    connect(chkAutoShow, &QCheckBox::clicked, this, &TFSelectDB::chkAutoShowClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFSelectDB::btnBrowseClick);
    connect(BB_OK, &QPushButton::clicked, this, &TFSelectDB::BB_OKClick);
    connect(BB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSelectDB::updateDelete() { N_Delete->setEnabled(lstHis->count() > 0); }

void TFSelectDB::N_DeleteClick()
{
    if (lstHis->count() == 0)
        return;
    const int row = lstHis->currentRow();
    if (row < 0)
        return;
    delete lstHis->takeItem(row);
    m_historyChanged = true;
    updateDelete();
}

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
    chkAutoShow->setChecked(qv::dbswitch::markerExists());
}

void TFSelectDB::btnBrowseClick()
{
    qv::FileQuestion q;
    q.caption = u"请选择数据库文件"_s;
    q.filters = qv::joinFilters({u"数据库文件 (*.MDB *.mdb)"_s, u"所有文件 (*)"_s});
    q.dir = u"MassNote.mdb"_s;
    const qv::FileChoice c = qv::chooseFile(this, q);
    if (!c.path.isEmpty())
        edtFileName->setText(c.path);
}

void TFSelectDB::BB_OKClick()
{
    const qv::dbswitch::Check c = qv::dbswitch::checkChoice(edtFileName->text());
    if (c.refusal != qv::dbswitch::Refusal::None) {
        qv::hintWarning(c.text, this);
        if (c.refusal == qv::dbswitch::Refusal::Empty)
            edtFileName->setFocus();
        return;
    }
    // the history: the name once, saved when it changed
    QStringList files;
    for (int i = 0; i < lstHis->count(); ++i)
        files << lstHis->item(i)->text();
    if (qv::dbswitch::addToHistory(files, c.file)) {
        lstHis->addItem(c.file);
        m_historyChanged = true;
    }
    if (m_historyChanged) {
        if (qv::dbswitch::saveHistory(files))
            m_historyChanged = false;
        else
            qCWarning(lcShell).noquote() << "database history not saved:" << qv::dbswitch::historyFile();
    }
    m_chosen = c.file;
    accept();
}
