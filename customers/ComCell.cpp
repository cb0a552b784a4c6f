/*
 * Lets the user tick sheet titles and choose which of them receives the merged content. Ticking
 * feeds the combo box through titleTicked, so the target is picked from titles that were ticked.
 * okClick writes the ticked titles to the list file first, then tells the import window the
 * target, then accepts; readTempCell gives the saved titles back later.
 */
#include "ComCell.h"

#include "AppPaths.h"
#include "ListFile.h"
#include "MsgBox.h"
#include "NewImport.h"
#include "Report.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The widgets are children of the dialog or its layout's owner and Qt frees them; this struct just
// keeps the pointers.
struct TFComCell::Controls {
    QListWidget* CLB_Title = nullptr;
    QComboBox* cbbNewCell = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Cancel = nullptr;
};

TFComCell::TFComCell(TFNewImport* owner, const QStringList& titles)
    : QDialog(owner), d(std::make_unique<Controls>()), m_owner(owner)
{
    using qv::ui::make;
    setObjectName(u"FComCell"_s);
    setWindowTitle(u"合并单元格"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog deletes itself on closing, so it must live on the heap and may not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(420, 420);

    d->CLB_Title = make<QListWidget>(this, "CLB_Title");
    for (const QString& t : titles) {
        auto* item = new QListWidgetItem(t, d->CLB_Title);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Set before itemChanged is connected below, so filling the list does not run titleTicked.
        item->setCheckState(Qt::Unchecked);
    }
    d->cbbNewCell = make<QComboBox>(this, "cbbNewCell");
    d->BB_OK = make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_Cancel = make<QPushButton>(this, "BB_Cancel", u"取消(&C)"_s);

    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(u"第一步：请选择要合并的单元格"_s, this));
    v->addWidget(d->CLB_Title, 1);
    v->addWidget(new QLabel(u"第二步：请选择合并后新的单元格"_s, this));
    v->addWidget(d->cbbNewCell);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_Cancel);
    v->addLayout(buttons);

    connect(d->CLB_Title, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { titleTicked(d->CLB_Title->row(item)); });
    connect(d->BB_OK, &QPushButton::clicked, this, &TFComCell::okClick);
    connect(d->BB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFComCell::~TFComCell() = default;

QString TFComCell::tempCellPath() { return QDir(qv::programFolder()).filePath(u"tempcell.ini"_s); }

QStringList TFComCell::readTempCell()
{
    QStringList out;
    // Blank lines are dropped and the rest trimmed, so a title with outer spaces comes back
    // without them.
    for (const QString& line : qv::loadListFile(tempCellPath()))
        if (!line.trimmed().isEmpty())
            out.append(line.trimmed());
    return out;
}

void TFComCell::titleTicked(int row)
{
    const QListWidgetItem* item = d->CLB_Title->item(row);
    if (!item)
        return;
    // itemChanged reports other item changes besides ticks, so the state is compared with the
    // combo box before adding or removing. The exact match keeps "电话" apart from "电话2".
    const int at = d->cbbNewCell->findText(item->text(), Qt::MatchExactly);
    if (item->checkState() == Qt::Checked) {
        if (at < 0)
            d->cbbNewCell->addItem(item->text());
    } else if (at >= 0) {
        d->cbbNewCell->removeItem(at);
    }
}

void TFComCell::okClick()
{
    // With nothing ticked the combo box is empty and so is its text, so this one check also covers
    // a missing tick.
    const QString target = d->cbbNewCell->currentText();
    if (target.isEmpty()) {
        qv::hintInfo(u"请选择要合并的单元格。"_s, this);
        return;
    }
    QStringList ticked;
    // Walks the list rather than the order of ticking: row 3 ticked before row 1 is still written
    // after it.
    for (int i = 0; i < d->CLB_Title->count(); ++i)
        if (d->CLB_Title->item(i)->checkState() == Qt::Checked)
            ticked.append(d->CLB_Title->item(i)->text());
    // Saved before the owner hears of the target: on failure the dialog stays open and the import
    // window keeps its state.
    if (!qv::saveListFile(tempCellPath(), ticked)) {
        qv::reportError(lcCustomers, this, u"无法保存合并的单元格。"_s, tempCellPath());
        return;
    }
    if (m_owner)
        m_owner->setNewCell(target);
    accept();
}
