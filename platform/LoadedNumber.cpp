#include "LoadedNumber.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QWidget>

namespace qv::ui {

namespace {

constexpr const char* kLoadedNumberValue = "qvLoadedNumber";
constexpr const char* kLoadedNumberText = "qvLoadedNumberText";

QString loadedNumberBoxText(const QWidget* box)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(box))
        return e->text();
    if (const auto* s = qobject_cast<const QAbstractSpinBox*>(box))
        return s->text();
    return {};
}

} // namespace

void markLoadedNumber(QWidget* box, const QVariant& loaded)
{
    // a NULL is kept as a valid null value, so a marked box is told from an unmarked one
    box->setProperty(kLoadedNumberValue, loaded.isValid() ? loaded : QVariant::fromValue(nullptr));
    box->setProperty(kLoadedNumberText, loadedNumberBoxText(box));
}

void clearLoadedNumber(QWidget* box)
{
    box->setProperty(kLoadedNumberValue, QVariant());
    box->setProperty(kLoadedNumberText, QVariant());
}

bool showsLoadedNumber(const QWidget* box)
{
    const QVariant text = box->property(kLoadedNumberText);
    return text.isValid() && text.toString() == loadedNumberBoxText(box);
}

QVariant loadedNumberOf(const QWidget* box)
{
    const QVariant v = box->property(kLoadedNumberValue);
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return {};
    return v;
}

QVariant numberToSave(const QWidget* box, const QVariant& typed)
{
    return showsLoadedNumber(box) ? loadedNumberOf(box) : typed;
}

std::optional<double> numberToSave(const QWidget* box, const std::optional<double>& typed)
{
    if (!showsLoadedNumber(box))
        return typed;
    const QVariant v = loadedNumberOf(box);
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok ? std::optional(n) : typed;
}

double numberToSave(const QWidget* box, double typed)
{
    if (!showsLoadedNumber(box))
        return typed;
    bool ok = false;
    const double n = loadedNumberOf(box).toDouble(&ok);
    return ok ? n : typed;
}

} // namespace qv::ui
