/*
 * Builds the two dialogs of the backup settings: one picks and checks the folder for a manual
 * backup, the other edits the day and hour of the timed one. Both load their stored values from
 * the program folder while they are constructed and save through qv::autobackup, so the backup
 * code works from the same files. Answers reach the caller through std::function members, which
 * are to be set after construction and before exec. The advanced button of the first dialog opens
 * the second and hands its own callback on.
 */
#include "BackupDialogs.h"

#include "AutoBackupRules.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Returns a reference, so an assignment to it replaces the folder dialog for the whole program. An
// empty answer means cancel.
std::function<QString(QWidget*, const QString&)>& TFSelectBack::folderBrowser()
{
    static std::function<QString(QWidget*, const QString&)> browse = [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, u"选择路径："_s, start);
    };
    return browse;
}

// Plain pointers without ownership: the widgets are children of the dialog, and Qt deletes them
// with it.
struct TFSelectBack::Controls {
    QLineEdit* edtPath = nullptr;
    QPushButton* btnSet = nullptr;
    QPushButton* btnAdvanced = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Close = nullptr;
};

// Defined here, where Controls is complete, because unique_ptr needs the full type to delete it.
TFSelectBack::~TFSelectBack() = default;

TFSelectBack::TFSelectBack(QWidget* parent, const QString& programFolder)
    : QDialog(parent), d(std::make_unique<Controls>()), m_folder(programFolder)
{
    setObjectName(u"FSelectBack"_s);
    setWindowTitle(u"请选择数据库备份方式"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The dialog deletes itself on closing, so it must live on the heap and must not be used after
    // exec unless a guarded pointer shows that it still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* box = qv::ui::make<QGroupBox>(this, "GroupBox1", u"备份方式"_s);
    auto* rb = qv::ui::make<QRadioButton>(box, "rbHD", u"备份到硬盘"_s);
    rb->setChecked(true);
    auto* label = qv::ui::make<QLabel>(box, "lblPath", u"默认备份路径"_s);
    d->edtPath = qv::ui::make<QLineEdit>(box, "edtPath");
    // The path changes through setClick alone, so the text shown is a chosen folder or the stored
    // one, never a half-typed one.
    d->edtPath->setReadOnly(true);
    d->edtPath->setMinimumWidth(300);
    d->btnSet = qv::ui::make<QPushButton>(box, "btnSet", u"设置"_s);
    auto* g = new QVBoxLayout(box);
    g->addWidget(rb);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(d->edtPath, 1);
    row->addWidget(d->btnSet);
    g->addLayout(row);
    d->btnAdvanced = qv::ui::make<QPushButton>(this, "btnAdvanced", u"高级..."_s);
    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_Close = qv::ui::make<QPushButton>(this, "BB_Close", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->btnAdvanced);
    buttons->addStretch(1);
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_Close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(box);
    top->addLayout(buttons);

    d->edtPath->setText(qv::autobackup::backupFolder(m_folder));
    connect(d->btnSet, &QPushButton::clicked, this, &TFSelectBack::setClick);
    connect(d->BB_OK, &QPushButton::clicked, this, &TFSelectBack::okClick);
    connect(d->BB_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->btnAdvanced, &QPushButton::clicked, this, [this] {
        // Not deleted here, since TFAutoBackup also has WA_DeleteOnClose. The callback is copied
        // at the click and not in the constructor, when the caller has not set it yet.
        auto* dlg = new TFAutoBackup(this, m_folder);
        dlg->onSaved = onAutoBackupSaved;
        dlg->exec();
    });
}

// Saves the new folder at once, without waiting for OK: closing the dialog afterwards keeps it as
// the default, also for the timed backup.
void TFSelectBack::setClick()
{
    const QString chosen = folderBrowser()(this, d->edtPath->text());
    if (chosen.isEmpty())
        return;
    d->edtPath->setText(QDir::toNativeSeparators(chosen));
    // If the write fails, the new path stays in the field and can still be used for this backup.
    if (!qv::autobackup::writeBackupFolder(m_folder, d->edtPath->text()))
        qv::hintWarning(u"无法保存："_s + QDir(m_folder).filePath(u"BackDir.ini"_s), this);
}

// Confirms the folder only if it exists at this moment; a stored path may point to a drive that is
// no longer mounted. Otherwise the dialog stays open for another choice.
void TFSelectBack::okClick()
{
    const QString folder = d->edtPath->text().trimmed();
    if (!QFileInfo(folder).isDir()) {
        qv::messageBox(this, u"默认的备份路径不存在："_s + folder + u"\r\n"_s + u"请重新设置。"_s, u"提示"_s,
                       qv::MbIcon::Warning);
        return;
    }
    // The caller learns of the confirmation from this call, not from the result of exec. The 1 is
    // the mode that N_backDBClick tests for.
    if (onConfirmed)
        onConfirmed(1, folder);
    accept();
}

struct TFAutoBackup::Controls {
    QRadioButton* rbAuto = nullptr;
    QRadioButton* rbOff = nullptr;
    QComboBox* cbbDay = nullptr;
    QComboBox* cbbTime = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Close = nullptr;
};

TFAutoBackup::~TFAutoBackup() = default;

// Fills the lists before it selects the stored entries, as an index can be set only on items that
// exist. The dialog starts with the stored values, or with every day at 3:00 when there are none.
TFAutoBackup::TFAutoBackup(QWidget* parent, const QString& programFolder)
    : QDialog(parent), d(std::make_unique<Controls>()), m_folder(programFolder)
{
    setObjectName(u"FAutoBackup"_s);
    setWindowTitle(u"定时备份设置"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    d->rbAuto = qv::ui::make<QRadioButton>(this, "rbAuto", u"定时备份到硬盘(建议同步到云盘)"_s);
    d->rbOff = qv::ui::make<QRadioButton>(this, "rbOff", u"关闭定时备份"_s);
    d->rbOff->setChecked(true);
    d->cbbDay = qv::ui::make<QComboBox>(this, "cbbDay");
    // The position in the list is the value saved as AutoDay: 0 for every day, then 1 to 7 for
    // Monday to Sunday, as tick compares them. Reordering the items would change the meaning of
    // saved settings.
    d->cbbDay->addItems({u"每天"_s, u"每星期一"_s, u"每星期二"_s, u"每星期三"_s, u"每星期四"_s, u"每星期五"_s, u"每星期六"_s,
                      u"每星期日"_s});
    d->cbbTime = qv::ui::make<QComboBox>(this, "cbbTime");
    // One entry for each hour, so that the index is the hour: entry 3 reads 3:00 and is saved as
    // 3.
    for (int h = 0; h < 24; ++h)
        d->cbbTime->addItem(QString::number(h) + u":00"_s);
    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_Close = qv::ui::make<QPushButton>(this, "BB_Close", u"关闭(&C)"_s);
    auto* lists = new QHBoxLayout;
    lists->addSpacing(20);
    lists->addWidget(d->cbbDay);
    lists->addWidget(qv::ui::make<QLabel>(this, "lblAt", u"在"_s));
    lists->addWidget(d->cbbTime);
    lists->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_Close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(d->rbAuto);
    top->addLayout(lists);
    top->addWidget(d->rbOff);
    top->addLayout(buttons);

    // Read directly and not through readSettings, which gives -1 for day and hour while the backup
    // is off. This way the last choice shows again even then.
    const qv::IniFile ini(QDir(m_folder).filePath(u"Autoback.ini"_s));
    const bool on = ini.readBool(u"IsAuto"_s, u"IsNeedAutoHD"_s, false);
    // Values out of range are moved to the nearest entry: a stored day of 9 selects 7, and -1
    // selects 0.
    d->cbbDay->setCurrentIndex(qBound(0, ini.readInteger(u"AutoBackup"_s, u"AutoDay"_s, 0), 7));
    d->cbbTime->setCurrentIndex(qBound(0, ini.readInteger(u"AutoBackup"_s, u"AutoTime"_s, 3), 23));
    (on ? d->rbAuto : d->rbOff)->setChecked(true);
    // Called by hand because the signal is connected further down, so the setChecked above does
    // not reach enableLists.
    enableLists(on);
    // One connection is enough: radio buttons with the same parent exclude each other, so choosing
    // rbOff also toggles rbAuto.
    connect(d->rbAuto, &QRadioButton::toggled, this, &TFAutoBackup::enableLists);
    connect(d->BB_OK, &QPushButton::clicked, this, &TFAutoBackup::okClick);
    connect(d->BB_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFAutoBackup::enableLists(bool on)
{
    // disabled lists take the palette's greyed colours
    d->cbbDay->setEnabled(on);
    d->cbbTime->setEnabled(on);
}

// Day and hour are saved even when the backup is switched off, which keeps them for the next time.
// If saving fails, the dialog stays open and onSaved is not called.
void TFAutoBackup::okClick()
{
    if (!qv::autobackup::writeSettings(m_folder, d->rbAuto->isChecked(), d->cbbDay->currentIndex(),
                                       d->cbbTime->currentIndex())) {
        qv::hintWarning(u"无法保存："_s + QDir(m_folder).filePath(u"Autoback.ini"_s), this);
        return;
    }
    // Runs after the file is written, so a callback that reads the settings again gets the new
    // ones, and before the message box, so they apply without waiting for the user.
    if (onSaved)
        onSaved();
    qv::hintInfo(u"设置完成！"_s, this);
    accept();
}
