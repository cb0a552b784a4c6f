/*
 * Shows a two-column table of phones, a name and a tick box per row, and hands the ticked names
 * back to the caller. The table itself holds the state: setPhones writes the rows, and phones and
 * selectedNames read them back, so they give the current ticks even after the dialog has closed.
 * OK is accepted only with at least one tick, while Cancel rejects without looking at the table.
 */
#include "SelectMobile.h"

#include "MsgBox.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFSelectMobile::Controls {
    QTableWidget* DBG_mobile = nullptr;
    QPushButton* BB_ok = nullptr;
    QPushButton* BB_cancel = nullptr;
};

TFSelectMobile::TFSelectMobile(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSelectMobile"_s);
    setWindowTitle(u"请选择发送短信的手机"_s);
    resize(360, 300);
    d->DBG_mobile = make<QTableWidget>(this, "DBG_mobile");
    d->DBG_mobile->setColumnCount(2);
    d->DBG_mobile->setHorizontalHeaderLabels({u"手机名称"_s, u"选中"_s});
    d->DBG_mobile->horizontalHeader()->setStretchLastSection(true);
    d->DBG_mobile->setColumnWidth(0, 200);
    d->BB_ok = make<QPushButton>(this, "BB_ok", u"确定(&O)"_s);
    d->BB_cancel = make<QPushButton>(this, "BB_cancel", u"取消(&C)"_s);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(d->DBG_mobile, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_ok);
    buttons->addWidget(d->BB_cancel);
    lay->addLayout(buttons);
    connect(d->BB_ok, &QPushButton::clicked, this, &TFSelectMobile::BB_okClick);
    connect(d->BB_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Controls type to delete it; the header
// only declares it.
TFSelectMobile::~TFSelectMobile() = default;

void TFSelectMobile::setPhones(const QList<Phone>& phones)
{
    // Fixes the row count first, since setItem needs existing rows; a shorter list than before
    // drops the surplus rows.
    d->DBG_mobile->setRowCount(static_cast<int>(phones.size()));
    for (int r = 0; r < phones.size(); ++r) {
        auto* name = new QTableWidgetItem(phones[r].name);
        // Without the editable flag the name cannot be changed in place, so phones() returns the
        // text that was set.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        d->DBG_mobile->setItem(r, 0, name);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        tick->setCheckState(phones[r].selected ? Qt::Checked : Qt::Unchecked);
        d->DBG_mobile->setItem(r, 1, tick);
    }
}

QList<TFSelectMobile::Phone> TFSelectMobile::phones() const
{
    QList<Phone> out;
    // Both cells are dereferenced unchecked, which relies on setPhones having filled columns 0 and
    // 1 of each row.
    for (int r = 0; r < d->DBG_mobile->rowCount(); ++r)
        out << Phone{d->DBG_mobile->item(r, 0)->text(), d->DBG_mobile->item(r, 1)->checkState() == Qt::Checked};
    return out;
}

QStringList TFSelectMobile::selectedNames() const
{
    QStringList names;
    for (const Phone& p : phones())
        if (p.selected)
            names << p.name;
    return names;
}

void TFSelectMobile::BB_okClick()
{
    if (selectedNames().isEmpty()) {
        qv::hintWarning(u"请选择手机。"_s, this);
        return;
    }
    accept();
}
