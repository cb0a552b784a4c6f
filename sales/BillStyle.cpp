/*
 * Edits the names of eight bill styles and the files of the last two. The constructor fills the
 * fields with built-in values and lets load put stored ones over them; BB_okClick collects the
 * eight pairs, has them checked and written, and closes on success. Position i in the arrays
 * stands for style i + 1 in labels, object names and ini sections.
 */
#include "BillStyle.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "SaleBillPrint.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFBillStyle::TFBillStyle(QWidget* parent) : QDialog(parent)
{
    using qv::ui::make;
    setObjectName(u"FBillStyle"_s);
    setWindowTitle(u"报表文件样式名称与文件"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* grid = new QGridLayout;
    const QString folder = qv::programFolder();
    const QStringList extra = qv::sales::extraBillTemplates(folder);
    const qv::sales::BillStyleSlots builtIn = qv::sales::builtInBillStyles();
    for (int i = 0; i < 8; ++i) {
        const QByteArray nameBox = "edtName" + QByteArray::number(i + 1);
        const QByteArray fileBox = "cbbFile" + QByteArray::number(i + 1);
        m_names[i] = make<QLineEdit>(this, nameBox.constData());
        m_names[i]->setMaxLength(50);
        m_names[i]->setText(builtIn[size_t(i)].name);
        m_files[i] = make<QComboBox>(this, fileBox.constData());
        m_files[i]->setMinimumWidth(180);
        // Styles 1 to 6 have a fixed file: a disabled box whose single entry is current, so
        // BB_okClick reads it like the others. Styles 7 and 8 start at 无, the entry for no file.
        if (i < 6) {
            m_files[i]->addItem(builtIn[size_t(i)].file);
            m_files[i]->setEnabled(false);
        } else {
            m_files[i]->addItem(u"无"_s);
            m_files[i]->addItems(extra);
        }
        grid->addWidget(new QLabel(u"样式%1名称"_s.arg(i + 1), this), i, 0);
        grid->addWidget(m_names[i], i, 1);
        grid->addWidget(new QLabel(u"样式%1文件"_s.arg(i + 1), this), i, 2);
        grid->addWidget(m_files[i], i, 3);
    }
    auto* ok = make<QPushButton>(this, "BB_ok", u"确定(&O)"_s);
    auto* close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    connect(ok, &QPushButton::clicked, this, &TFBillStyle::BB_okClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(buttons);
    load();
}

void TFBillStyle::load()
{
    // The path is joined without a separator, so programFolder has to end with one. If the ini
    // file does not exist, the built-in names stay.
    const QString path = qv::programFolder() + u"BillStyle.ini"_s;
    if (!QFileInfo::exists(path))
        return;
    const qv::IniFile ini(path);
    for (int i = 0; i < 8; ++i) {
        const QString section = u"Style%1"_s.arg(i + 1);
        QString name = ini.readString(section, u"Text"_s);
        // An empty stored name replaces the built-in one, except for style 6 (i is 5), which then
        // gets this name.
        if (i == 5 && name.isEmpty())
            name = u"小票2"_s;
        m_names[i]->setText(name);
        if (i >= 6) {
            // A stored file that is not in the list gives -1, and the box stays at 无.
            const int at = m_files[i]->findText(ini.readString(section, u"Bill"_s));
            if (at >= 0)
                m_files[i]->setCurrentIndex(at);
        }
    }
}

void TFBillStyle::BB_okClick()
{
    QStringList names, files;
    for (int i = 0; i < 8; ++i) {
        names << m_names[i]->text();
        files << m_files[i]->currentText();
    }
    // The slot counts from 0 like m_names, so the cursor goes to the field to correct. A refusal
    // or a failed write keeps the dialog open with what was typed.
    if (const auto fault = qv::sales::checkBillStyles(names, files)) {
        qv::hintWarning(fault->text, this);
        m_names[fault->slot]->setFocus();
        return;
    }
    if (!qv::sales::writeBillStyles(qv::programFolder(), names, files)) {
        qv::hintError(u"无法保存报表样式。"_s, this);
        return;
    }
    qv::hintInfo(u"保存完成！"_s, this);
    accept();
}
