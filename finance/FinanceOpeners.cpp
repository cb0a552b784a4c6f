#include "FinanceOpeners.h"

#include "PrintCheck.h"
#include "PrintCover.h"
#include "PrintExpress.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QVariantMap>

#include <functional>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {
template <class Dlg>
QWidget* runModal(QWidget* parent, const std::function<void(Dlg&)>& preset = {})
{
    qv::ui::Modal<Dlg> w(parent);
    if (preset)
        preset(*w.get());
    w.exec();
    return nullptr; // shown modally and gone
}
} // namespace

void registerFinanceOpeners()
{
    registerOpener(u"TFPrintCover"_s, [](QWidget* parent, const QVariantMap&) { return runModal<TFPrintCover>(parent); });
    registerOpener(u"TFPrintExpress"_s, [](QWidget* parent, const QVariantMap& args) {
        return runModal<TFPrintExpress>(parent, [&args](TFPrintExpress& w) {
            auto arg = [&args](const char* name) { return args.value(QLatin1StringView(name)).toString(); };
            if (args.contains(u"customName"_s) || args.contains(u"mobileNo"_s) || args.contains(u"contactTel"_s))
                w.setSjr(arg("customName"), arg("destination"), arg("customProvince"), arg("customCity"),
                         arg("companyAddress"), arg("customCompany"), arg("contactTel"), arg("mobileNo"));
            w.showSelectCustomer(args.value(u"selectCustom"_s).toBool());
        });
    });
    registerOpener(u"TFPrintCheck"_s, [](QWidget* parent, const QVariantMap&) { return runModal<TFPrintCheck>(parent); });
}

} // namespace qv::finance
