// The customer editor opened for an incoming call: the number that rang and the
// caller's name stand out, the focus waits in the field holding the number, and a
// new caller's record comes with the number already filled in.
#include "EditPerson_p.h"

#include <QEvent>
#include <QFocusEvent>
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

// The field of the number that rang has the focus as the editor pops up, while the
// clerk may still be typing into another window: it takes no keys until the clerk goes
// to it (a click into it, or the focus moved on by a click or Tab), so keys meant for
// that other window never change the stored number.
class NumberGuard final : public QObject {
public:
    explicit NumberGuard(QLineEdit* field) : QObject(field), m_field(field), m_wasReadOnly(field->isReadOnly())
    {
        field->setReadOnly(true);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        const bool goneTo =
            e->type() == QEvent::MouseButtonPress ||
            (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason &&
             static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason);
        if (goneTo) {
            m_field->removeEventFilter(this);
            m_field->setReadOnly(m_wasReadOnly);
            deleteLater();
        }
        return false;
    }

private:
    QLineEdit* m_field;
    bool m_wasReadOnly;
};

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
        new NumberGuard(d->DBE_mobilenum);
        return;
    }
    d->DBE_tel->setFocus();
    new NumberGuard(d->DBE_tel);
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
