#include "ModalOpening.h"

namespace qv {

QWidget* acceptedOrNothing(QPointer<QDialog> w)
{
    if (!w)
        return nullptr;
    const bool accepted = w->exec() == QDialog::Accepted;
    if (!w)
        return nullptr;
    if (!accepted) {
        delete w.data();
        return nullptr;
    }
    w->deleteLater();
    return w.data();
}

} // namespace qv
