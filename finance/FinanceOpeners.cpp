/*
 * Fills the registry of window openers: each typed opening gets a lambda that builds its window,
 * presets it from the opening's fields, runs it modally and turns the outcome into the caller's
 * answer. Windows without an answer go through shownModally and those with a yes or no through
 * acceptedModally. The payout editor runs its own exec because it answers with an id. Registration
 * has to happen before any of these openings is used.
 */
#include "FinanceOpeners.h"

#include "ChangeMoney.h"
#include "EditPayoutList.h"
#include "GainStat.h"
#include "ManIncomeList.h"
#include "ManPayoutList.h"
#include "ManPayoutName.h"
#include "PrintCheck.h"
#include "PrintCover.h"
#include "PrintExpress.h"
#include "StatPayout.h"

#include "FinanceOpenings.h"

#include "ModalOpening.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>

#include <functional>

namespace qv::finance {

void registerFinanceOpeners()
{
    registerSaleStatOpeners();
    registerOpener<OpenPrintCover>([](QWidget* parent, const OpenPrintCover&) { shownModally<TFPrintCover>(parent); });
    registerOpener<OpenPrintExpress>([](QWidget* parent, const OpenPrintExpress& o) {
        // The opening is captured by reference, which holds because the preset is used while the
        // opener call is still running.
        shownModally<TFPrintExpress>(parent, [&o](TFPrintExpress& w) {
            if (const auto& r = o.receiver)
                w.setSjr(r->customName, r->destination, r->customProvince, r->customCity, r->companyAddress,
                         r->customCompany, r->contactTel, r->mobileNo);
            w.showSelectCustomer(o.selectCustom);
        });
    });
    registerOpener<OpenPayoutEditor>([](QWidget* parent, const OpenPayoutEditor& o) -> std::optional<int> {
        // exec runs a nested event loop in which the parent can be destroyed and the editor with
        // it; QPointer then turns null, and the check after exec avoids touching a dead window.
        QPointer<TFEditPayoutList> w = new TFEditPayoutList(parent);
        if (o.payoutListId >= 0) {
            if (!w->EditState(QString::number(o.payoutListId))) {
                delete w.data(); // the reason was shown; no empty editor stays open
                return std::nullopt;
            }
        } else {
            // Must precede BB_addClick, which copies the sale number into the new record.
            w->setSaleNo(o.saleNo);
            w->BB_addClick();
        }
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        // The editor replaces its closing code, so Accepted means that something was saved, even
        // if the user left with Escape.
        const bool saved = w->exec() == QDialog::Accepted;
        if (!w)
            return std::nullopt;
        // Read before the delete, since the id lives in the window.
        const int id = w->payoutId();
        delete w.data();
        if (!saved)
            return std::nullopt;
        return id;
    });
    // The payout editor uses this answer to decide whether to read its item names again.
    registerOpener<OpenPayoutItems>([](QWidget* parent, const OpenPayoutItems&) {
        QPointer<TFManPayoutName> w = new TFManPayoutName(parent);
        return acceptedModally(w);
    });
    registerOpener<OpenPayoutList>([](QWidget* parent, const OpenPayoutList& o) {
        QPointer<TFManPayoutList> w = new TFManPayoutList(parent);
        if (o.filter)
            w->setFilter(*o.filter);
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        return acceptedModally(w);
    });
    registerOpener<OpenPayoutStat>([](QWidget* parent, const OpenPayoutStat&) { shownModally<TFStatPayout>(parent); });
    registerOpener<OpenPayoutMonthStat>(
        [](QWidget* parent, const OpenPayoutMonthStat&) { shownModally<TFStatPayoutMonth>(parent); });
    registerOpener<OpenGainStat>([](QWidget* parent, const OpenGainStat&) { shownModally<TFGainStat>(parent); });
    registerOpener<OpenCardTopUp>([](QWidget* parent, const OpenCardTopUp& o) {
        shownModally<TFChangeMoney>(parent, [&o](TFChangeMoney& w) {
            w.SetValue(o.customId, o.remainMoney);
            if (!o.caption.isEmpty())
                w.setWindowTitle(o.caption);
        });
    });
    registerOpener<OpenCardLog>([](QWidget* parent, const OpenCardLog& o) {
        shownModally<TFCardLogQuery>(parent, [&o](TFCardLogQuery& w) {
            if (o.allMembers)
                w.showAllMembers();
            else
                w.setCustomId(o.customId);
            // The member choice has to be made first; the query then runs before the user acts, so
            // the log does not open empty.
            w.BB_queryClick();
        });
    });
    registerOpener<OpenIncomeList>([](QWidget* parent, const OpenIncomeList&) {
        QPointer<TFManIncomeList> w = new TFManIncomeList(parent);
        return acceptedModally(w);
    });
    registerOpener<OpenPrintCheck>([](QWidget* parent, const OpenPrintCheck&) { shownModally<TFPrintCheck>(parent); });
}

} // namespace qv::finance
