/*
 * Lets the user tick the columns to hide and saves the ticked titles to the hidden columns file.
 * The opener fills the list with clearTitles and addTitle before showing it; a tick means hidden,
 * not shown. m_changed tracks whether the user touched anything, and BB_OKClick writes the file
 * only then.
 */
#include "ShowHideCol.h"

#include "ColumnSetup.h"
#include "ListFile.h"
#include "MsgBox.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

struct TFShowHideCol::Controls {
    QListWidget* CLB_Title = nullptr;
    QPushButton* BB_all = nullptr;
    QPushButton* BB_none = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_cancel = nullptr;
};

TFShowHideCol::TFShowHideCol(QWidget* owner)
    : QDialog(owner), m_file(qv::customers::hiddenColumnsFile()), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FShowHideCol"_s);
    setWindowTitle(u"显示/隐藏列"_s);
    // Closing deletes the dialog, so it has to be created on the heap and not used once it has
    // ended.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* label = make<QLabel>(this, "Label1", u"请选择要隐藏的列："_s);
    d->CLB_Title = make<QListWidget>(this, "CLB_Title");
    d->BB_all = make<QPushButton>(this, "BB_all", u"全选"_s);
    d->BB_none = make<QPushButton>(this, "BB_none", u"全不选"_s);
    d->BB_OK = make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_cancel = make<QPushButton>(this, "BB_cancel", u"取消(&C)"_s);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {d->BB_all, d->BB_none})
        side->addWidget(b);
    side->addStretch();
    for (QPushButton* b : {d->BB_OK, d->BB_cancel})
        side->addWidget(b);
    auto* h = new QHBoxLayout;
    h->addWidget(d->CLB_Title, 1);
    h->addLayout(side);
    auto* v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addLayout(h, 1);
    resize(330, 420);

    connect(d->CLB_Title, &QListWidget::itemChanged, this, [this] { m_changed = true; });
    const auto tickAll = [this](bool on) {
        for (int i = 0; i < d->CLB_Title->count(); ++i)
            d->CLB_Title->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // Set even when no box changes state, as itemChanged stays silent then: "全不选" on an
        // unticked list followed by OK still saves.
        m_changed = true;
    };
    connect(d->BB_all, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
    connect(d->BB_none, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
    connect(d->BB_OK, &QPushButton::clicked, this, &TFShowHideCol::BB_OKClick);
    connect(d->BB_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because unique_ptr needs the complete Controls to delete it.
TFShowHideCol::~TFShowHideCol() = default;

void TFShowHideCol::clearTitles()
{
    d->CLB_Title->clear();
    // A refilled list starts as untouched.
    m_changed = false;
}

void TFShowHideCol::addTitle(const QString& title, bool hidden)
{
    // Without the blocker setCheckState would emit itemChanged and set m_changed, and OK would
    // save a list nobody edited.
    const QSignalBlocker quiet(d->CLB_Title); // filling is no change of the user's
    auto* item = new QListWidgetItem(title, d->CLB_Title);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(hidden ? Qt::Checked : Qt::Unchecked);
}

void TFShowHideCol::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFShowHideCol::BB_OKClick()
{
    QStringList ticked;
    for (int i = 0; i < d->CLB_Title->count(); ++i)
        if (d->CLB_Title->item(i)->checkState() == Qt::Checked)
            ticked.append(d->CLB_Title->item(i)->text());
    // At least one column must stay visible: 8 ticked of 8 is refused, 7 of 8 goes on. This comes
    // before the m_changed test, so a list that arrived fully ticked is refused too, as is an
    // empty one (0 of 0).
    if (ticked.size() == d->CLB_Title->count()) {
        qv::hintWarning(u"您选择了全部隐藏列，无法保存。"_s, this);
        return;
    }
    // Untouched means the file stays as it is and the opener sees a cancel. Ticking a box and
    // unticking it again still counts as a change.
    if (!m_changed) {
        reject();
        return;
    }
    // On a failed write the dialog stays open with its ticks and m_changed, so OK can be tried
    // again.
    if (!qv::saveListFile(m_file, ticked)) {
        qv::reportError(lcCustomers, this, u"无法保存。"_s, u"无法写入 "_s + m_file);
        return;
    }
    accept();
}
