/*
 * Runs and frees a dialog, its QPointer guarding against deletion during exec().
 */
#include "ModalOpening.h"

namespace qv {

bool acceptedModally(QPointer<QDialog> w)
{
    if (!w)
        return false;
    const bool accepted = w->exec() == QDialog::Accepted;
    if (!w)
        return false;
    delete w.data();
    return accepted;
}

} // namespace qv
