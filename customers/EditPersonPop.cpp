// The customer editor opened for an incoming call: the number that rang and the
// caller's name stand out, the focus waits in the field holding the number, and a
// new caller's record comes with the number already filled in. The editor takes no
// key until the clerk clicks into it (qv::ui::popOverModal holds them), so keys meant
// for another window never change the stored number or any other field.
#include "EditPerson_p.h"

#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

void standOut(QWidget* w)
{
    QFont f = w->font();
    f.setPointSize(11);
    f.setBold(true);
    w->setFont(f);
}

} // namespace

void TFEditPerson::dockRecordingPane(QWidget* pane)
{
    if (!pane)
        return;
    d->recordingPane = pane;
    pane->setParent(d->tbwinRec);
    d->tbwinRec->layout()->addWidget(pane);
    pane->show();
    d->PRecord->setVisible(true);
}

void TFEditPerson::emphasizeIncallNumber(bool mobile)
{
    QLabel* label = mobile ? d->lblMobileNo : d->lblTel;
    standOut(label);
    standOut(mobile ? d->DBE_mobilenum : d->DBE_tel);
    // the wider caption starts at the left edge of its column
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TFEditPerson::showKnownCaller(const QString& searched)
{
    standOut(d->lblName);
    standOut(d->DBE_name);
    if (d->DBE_mobilenum->text().contains(searched)) {
        d->DBE_mobilenum->setFocus();
        return;
    }
    d->DBE_tel->setFocus();
    const qsizetype at = searched.isEmpty() ? -1 : d->DBE_tel->text().indexOf(searched);
    if (at >= 0)
        d->DBE_tel->setSelection(int(at), int(searched.size()));
    else
        d->DBE_tel->deselect();
}

void TFEditPerson::presetNewCaller(const QVariantMap& fields, bool telChanged, bool mobileChanged,
                                   const QString& mobile2City)
{
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        setFieldValue(it.key(), it.value());
    // numbers and dates handed in are typed for the user: closing without a save asks first
    if (!fields.isEmpty())
        markChanged();
    if (telChanged)
        setTelChanged();
    if (mobileChanged)
        setMobileChanged();
    if (!mobile2City.isEmpty())
        Mobile2City(mobile2City);
}
