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

#include "ModalOpening.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>

using namespace Qt::StringLiterals;

namespace qv::finance {

void registerFinanceOpeners()
{
    registerSaleStatOpeners();
    registerOpener(u"TFPrintCover"_s,
                   [](QWidget* parent, const QVariantMap&) { return shownModally<TFPrintCover>(parent); });
    registerOpener(u"TFPrintExpress"_s, [](QWidget* parent, const QVariantMap& args) {
        return shownModally<TFPrintExpress>(parent, [&args](TFPrintExpress& w) {
            auto arg = [&args](const char* name) { return args.value(QLatin1StringView(name)).toString(); };
            if (args.contains(u"customName"_s) || args.contains(u"mobileNo"_s) || args.contains(u"contactTel"_s))
                w.setSjr(arg("customName"), arg("destination"), arg("customProvince"), arg("customCity"),
                         arg("companyAddress"), arg("customCompany"), arg("contactTel"), arg("mobileNo"));
            w.showSelectCustomer(args.value(u"selectCustom"_s).toBool());
        });
    });
    // The payout editor (the fees of a sale open it by name): payoutListId opens that
    // payout, else a new one of saleNo; modal. Returns the closed editor, freed at the
    // next turn of the event loop, with the payout's id in its "payoutListId"
    // property when a payout was saved, else nullptr.
    registerOpener(u"TFEditPayoutList"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFEditPayoutList> w = new TFEditPayoutList(parent);
        const int id = args.value(u"payoutListId"_s, -1).toInt();
        if (id >= 0) {
            w->EditState(QString::number(id));
        } else {
            w->setSaleNo(args.value(u"saleNo"_s).toString());
            w->BB_addClick();
        }
        const QString caption = args.value(u"caption"_s).toString();
        if (!caption.isEmpty())
            w->setWindowTitle(caption);
        const bool saved = w->exec() == QDialog::Accepted;
        if (!w)
            return nullptr;
        if (!saved) {
            delete w.data();
            return nullptr;
        }
        w->setProperty("payoutListId", w->payoutId());
        w->deleteLater(); // the caller reads the id in this turn
        return w.data();
    });
    // The payout items (hub code 501, the payout editor's "支出项目"), modal: returns the
    // closed window, freed at the next turn of the event loop, when an item was added,
    // changed or deleted, else nullptr.
    registerOpener(u"TFManPayoutName"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        QPointer<TFManPayoutName> w = new TFManPayoutName(parent);
        return qv::acceptedOrNothing(w);
    });
    // The payout list (hub code 502, later the payout statistics), modal; its filter
    // may be preset: begin and end (QDate), name, exactName (a statistic row's item:
    // only that item, shown in the item box), memo, onlyUnpaid; caption replaces the
    // title. Returns the closed window when a payout was added, changed or deleted,
    // else nullptr.
    registerOpener(u"TFManPayoutList"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFManPayoutList> w = new TFManPayoutList(parent);
        if (args.contains(u"begin"_s) || args.contains(u"end"_s) || args.contains(u"name"_s) ||
            args.contains(u"exactName"_s) || args.contains(u"memo"_s) || args.contains(u"onlyUnpaid"_s)) {
            PayoutFilter f;
            f.from = args.value(u"begin"_s).toDate();
            f.to = args.value(u"end"_s).toDate();
            f.name = args.value(u"name"_s).toString();
            if (args.contains(u"exactName"_s))
                f.exactName = args.value(u"exactName"_s).toString();
            f.memo = args.value(u"memo"_s).toString();
            f.onlyUnpaid = args.value(u"onlyUnpaid"_s).toBool();
            w->setFilter(f);
        }
        if (const QString caption = args.value(u"caption"_s).toString(); !caption.isEmpty())
            w->setWindowTitle(caption);
        return qv::acceptedOrNothing(w);
    });
    // The payout statistics per item and per month (hub codes 503 and 504), modal.
    registerOpener(u"TFStatPayout"_s,
                   [](QWidget* parent, const QVariantMap&) { return shownModally<TFStatPayout>(parent); });
    registerOpener(u"TFStatPayoutMonth"_s,
                   [](QWidget* parent, const QVariantMap&) { return shownModally<TFStatPayoutMonth>(parent); });
    // The profit analysis (hub code 407), modal.
    registerOpener(u"TFGainStat"_s,
                   [](QWidget* parent, const QVariantMap&) { return shownModally<TFGainStat>(parent); });
    // The member-card top-up (the customer editor's "充值"), modal: customId and
    // remainMoney, the balance the editor shows; caption replaces the title.
    registerOpener(u"TFChangeMoney"_s, [](QWidget* parent, const QVariantMap& args) {
        return shownModally<TFChangeMoney>(parent, [&args](TFChangeMoney& w) {
            w.SetValue(args.value(u"customId"_s, -1).toInt(), args.value(u"remainMoney"_s).toDouble());
            if (const QString caption = args.value(u"caption"_s).toString(); !caption.isEmpty())
                w.setWindowTitle(caption);
        });
    });
    // The money log, modal: of the member customId, or with allMembers of every member
    // (the box ticked and hidden).
    registerOpener(u"TFCardLogQuery"_s, [](QWidget* parent, const QVariantMap& args) {
        return shownModally<TFCardLogQuery>(parent, [&args](TFCardLogQuery& w) {
            if (args.value(u"allMembers"_s).toBool())
                w.showAllMembers();
            else
                w.setCustomId(args.value(u"customId"_s, -1).toInt());
            w.BB_queryClick();
        });
    });
    // The other incomes (hub code 505), modal: returns the closed window when an income
    // was added, changed or deleted, else nullptr.
    registerOpener(u"TFManIncomeList"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        QPointer<TFManIncomeList> w = new TFManIncomeList(parent);
        return qv::acceptedOrNothing(w);
    });
    registerOpener(u"TFPrintCheck"_s,
                   [](QWidget* parent, const QVariantMap&) { return shownModally<TFPrintCheck>(parent); });
}

} // namespace qv::finance
