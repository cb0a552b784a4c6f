/*
 * Lays out a fixed-size dialog whose OK and cancel buttons end it through accept and reject. An
 * opener that offers the memo choice calls setMemoEnabled before showing it. quick() and memo()
 * read the widgets directly, so they are asked while the dialog still exists, and count only after
 * an accept.
 */
#include "ExpExcelType.h"

#include "WindowKit.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

struct TFExpExcelType::Controls {
    QRadioButton* rbQuick = nullptr;
    QRadioButton* rbSlow = nullptr;
    QCheckBox* chkMemo = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_cancel = nullptr;
};

TFExpExcelType::TFExpExcelType(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FExpExcelType"_s);
    setWindowTitle(u"导出Excel"_s);
    auto* label = make<QLabel>(this, "Label1", u"请选择导出方式："_s);
    d->rbQuick = make<QRadioButton>(this, "rbQuick", u"快速导出"_s);
    d->rbSlow = make<QRadioButton>(this, "rbSlow", u"慢速导出"_s);
    // Radio buttons with the same parent exclude each other, so with one checked from the start,
    // quick() returning false means the slow choice.
    d->rbQuick->setChecked(true);
    d->chkMemo = make<QCheckBox>(this, "chkMemo", u"将销售明细和交流记录导出到备注"_s);
    d->chkMemo->setEnabled(false);
    auto* tip = make<QLabel>(this, "lblTip",
                             u"小提示：\r\n1、少部分用户由于office系统问题导致快速导出失败，请选择慢速导出。\r\n"
                             u"2、将销售明细和交流记录导出到备注功能，只适应于慢速导出。"_s);
    tip->setWordWrap(true);
    tip->setStyleSheet(u"color: rgb(0,0,255);"_s);
    d->BB_OK = make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_cancel = make<QPushButton>(this, "BB_cancel", u"取消(&C)"_s);
    auto* radios = new QHBoxLayout;
    radios->addWidget(d->rbQuick);
    radios->addWidget(d->rbSlow);
    radios->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_cancel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addLayout(radios);
    v->addWidget(d->chkMemo);
    v->addWidget(tip);
    v->addLayout(buttons);
    connect(d->BB_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(d->BB_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // a fixed size, centred on the screen
    setFixedSize(400, 220);
    // Relies on the size set above: 400 by 220 has its centre at (199, 109), so a screen centre of
    // (959, 519) puts the corner at (760, 410).
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// Defaulted here because the unique_ptr can delete Controls only where that type is complete.
TFExpExcelType::~TFExpExcelType() = default;

void TFExpExcelType::setMemoEnabled(bool on)
{
    m_memoOffered = on;
    d->chkMemo->setEnabled(on);
}
bool TFExpExcelType::quick() const { return d->rbQuick->isChecked(); }
// Disabling the box does not clear its tick, so the tick alone is not enough.
bool TFExpExcelType::memo() const { return m_memoOffered && d->chkMemo->isChecked(); }
