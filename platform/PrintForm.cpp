/*
 * Loads, prints, previews, edits and saves form templates, whose fields, texts, lines and frames
 * lie at fixed places in millimetres. A template from loadForm is either rendered with records and
 * printed, or changed in place by the editing functions and written back by saveForm. Those
 * functions name an object by its index in form.form, and no editing state is kept here between
 * calls. Positions count from the corner inside the page margins, and moveObjectTo is the shared
 * step that snaps an object to the grid and holds it within that area.
 */
#include "PrintForm.h"

#include "PrintOutput.h"
#include "PrintPreview.h"
#include "PrivateFiles.h"
#include "WindowKit.h"

#include <QHash>
#include <QLineF>
#include <QXmlStreamWriter>

#include <cmath>

namespace qv::print {

PrintTemplate loadForm(const QString& path)
{
    PrintTemplate t = loadTemplate(path);
    if (!t.isForm)
        throw PrintError(QStringLiteral("报表模板 %1 不是表单模板（缺少 <form>）").arg(path));
    return t;
}

// The size check keeps front() off an empty list, which goes to renderForm as it is. The result
// counts the pages rendered, whatever printReport did with them.
int printForm(const PrintTemplate& form, const std::vector<FormValues>& records, bool firstOnly, QWidget* parent)
{
    const Rendered doc =
        renderForm(form, firstOnly && records.size() > 1 ? std::vector<FormValues>{records.front()} : records);
    printReport(doc, parent, false);
    return int(doc.pages.size());
}

// doc is taken by value and moved on into the dialog, so a caller done with its pages can hand
// them over without a copy.
void previewForm(QWidget* parent, Rendered doc, const QString& caption)
{
    ui::Modal<TFPrintPreview> dlg(parent, std::move(doc));
    dlg->setWindowTitle(caption);
    dlg.exec();
}

namespace {

// A sheet 210 wide with margins of 10 left and right gives 190, so an object 30 wide may have its
// left edge from 0 to 160.
QSizeF formArea(const PrintTemplate& form)
{
    const PageSetup& p = form.page;
    return {p.sheetWidth() - p.left - p.right, p.sheetHeight() - p.top - p.bottom};
}

double roundToTenth(double mm) { return std::round(mm * 10) / 10; }

// Zero counts as forward: with a factor of 0 a line of no width could never be given one again. A
// leftward line shrunk to 0 loses its direction and next grows to the right.
double directionOf(double v) { return v < 0 ? -1 : 1; }

} // namespace

// The field's own sample wins, then the table, then the bare name. The name is lowered before the
// lookup, so a key added to the table must be in lower case.
QString fieldSample(const PrintObject& field)
{
    if (!field.sample.isEmpty())
        return field.sample;
    // the names the envelope, waybill and cheque windows fill
    static const QHash<QString, QString> typical{
        {QStringLiteral("yzbm"), QStringLiteral("100080")},
        {QStringLiteral("sjdz"), QStringLiteral("北京市海淀区中关村大街1号")},
        {QStringLiteral("sjgs"), QStringLiteral("某某科技有限公司")},
        {QStringLiteral("sjrsj"), QStringLiteral("13800000000")},
        {QStringLiteral("ch"), QStringLiteral("先生")},
        {QStringLiteral("sjr"), QStringLiteral("张三")},
        {QStringLiteral("fjrxm"), QStringLiteral("李四")},
        {QStringLiteral("sfd"), QStringLiteral("上海")},
        {QStringLiteral("fjsf"), QStringLiteral("上海")},
        {QStringLiteral("fjcs"), QStringLiteral("上海")},
        {QStringLiteral("fjrdz"), QStringLiteral("上海市浦东新区世纪大道100号")},
        {QStringLiteral("fjrdwmc"), QStringLiteral("某某贸易公司")},
        {QStringLiteral("fjrdh"), QStringLiteral("021-12345678")},
        {QStringLiteral("fjrsj"), QStringLiteral("13900000000")},
        {QStringLiteral("sjrxm"), QStringLiteral("张三")},
        {QStringLiteral("mdd"), QStringLiteral("北京")},
        {QStringLiteral("sjsf"), QStringLiteral("北京")},
        {QStringLiteral("sjcs"), QStringLiteral("北京")},
        {QStringLiteral("sjrdz"), QStringLiteral("北京市海淀区中关村大街1号")},
        {QStringLiteral("sjrdwmc"), QStringLiteral("某某科技有限公司")},
        {QStringLiteral("sjrdh"), QStringLiteral("010-12345678")},
        {QStringLiteral("dxy"), QStringLiteral("零壹拾")},
        {QStringLiteral("dxr"), QStringLiteral("零伍")},
        {QStringLiteral("skr"), QStringLiteral("某某科技有限公司")},
        {QStringLiteral("dxn"), QStringLiteral("贰零贰陆")},
        {QStringLiteral("rmbdx"), QStringLiteral("壹仟贰佰叁拾肆元伍角陆分")},
        {QStringLiteral("rmbxx"), QStringLiteral("￥1234.56")},
        {QStringLiteral("yt"), QStringLiteral("货款")},
        {QStringLiteral("yt1"), QStringLiteral("货款")},
        {QStringLiteral("skr1"), QStringLiteral("某某科技有限公司")},
        {QStringLiteral("year"), QStringLiteral("2026")},
        {QStringLiteral("month"), QStringLiteral("10")},
        {QStringLiteral("day"), QStringLiteral("5")},
    };
    return typical.value(field.name.toLower(), field.name);
}

// Rounds to the nearest multiple of the step; with a step of 0.5, 12.3 is 24.6 steps, goes to 25
// and gives 12.5.
double snapToGrid(double mm) { return std::round(mm / kFormStep) * kFormStep; }

// A line running left or up has a negative w or h. Normalizing makes x 50, w -20 into a box from
// 30 to 50, so callers can rely on a true top left corner.
QRectF objectBounds(const PrintObject& o) { return QRectF(o.x, o.y, o.w, o.h).normalized(); }

// Searches from the end, so where objects overlap the later one in the list wins. A frame is hit
// anywhere inside it, not just on its edge; the tolerance counts for lines only. The result is -1
// when nothing is hit, which must not be passed on as an index: of the editing functions only
// deleteObject checks it.
int hitTest(const PrintTemplate& form, QPointF mm, double tolerance)
{
    for (int i = int(form.form.size()) - 1; i >= 0; --i) {
        const PrintObject& o = form.form[size_t(i)];
        if (o.kind == ObjectKind::Line) {
            const QLineF line(o.x, o.y, o.x + o.w, o.y + o.h);
            const double len2 = o.w * o.w + o.h * o.h;
            double t = len2 > 0 ? ((mm.x() - o.x) * o.w + (mm.y() - o.y) * o.h) / len2 : 0;
            t = qBound(0.0, t, 1.0);
            if (QLineF(mm, line.pointAt(t)).length() <= tolerance)
                return i;
        } else if (objectBounds(o).contains(mm)) {
            return i;
        }
    }
    return -1;
}

void moveObjectTo(PrintTemplate& form, int index, QPointF pos)
{
    PrintObject& o = form.form.at(size_t(index));
    const QRectF b = objectBounds(o);
    const QSizeF area = formArea(form);
    // The upper limit is applied first and 0 last, so an object wider than the area ends at the
    // left edge. In an area 190 wide, a box of 30 asked to go to 175 stops at 160; such a limit
    // need not lie on the grid.
    const double left = qMax(0.0, qMin(area.width() - b.width(), snapToGrid(pos.x())));
    const double top = qMax(0.0, qMin(area.height() - b.height(), snapToGrid(pos.y())));
    // The shift is added rather than the corner assigned, because x and y of a line may be its
    // right or bottom end.
    o.x += left - b.left();
    o.y += top - b.top();
}

// False means the key is no arrow and nothing changed. An arrow gives true even when the object
// already stands at the edge and cannot move.
bool nudgeObject(PrintTemplate& form, int index, int key, bool big)
{
    const double step = big ? kFormBigStep : kFormStep;
    QPointF by;
    switch (key) {
    case Qt::Key_Left:
        by = {-step, 0};
        break;
    case Qt::Key_Right:
        by = {step, 0};
        break;
    case Qt::Key_Up:
        by = {0, -step};
        break;
    case Qt::Key_Down:
        by = {0, step};
        break;
    default:
        return false;
    }
    moveObjectTo(form, index, objectBounds(form.form.at(size_t(index))).topLeft() + by);
    return true;
}

void resizeObject(PrintTemplate& form, int index, double width, double height)
{
    PrintObject& o = form.form.at(size_t(index));
    const QSizeF area = formArea(form);
    // For a line, width and height are lengths without sign and may be 0, as in a level line. Its
    // start stays put while it grows, so one running left or up can pass the edge; the move
    // afterwards brings it back inside, and also snaps its position.
    if (o.kind == ObjectKind::Line) {
        o.w = directionOf(o.w) * qMin(area.width(), qMax(0.0, snapToGrid(width)));
        o.h = directionOf(o.h) * qMin(area.height(), qMax(0.0, snapToGrid(height)));
        moveObjectTo(form, index, objectBounds(o).topLeft());
        return;
    }
    // The top left corner stays, so the room is what lies to the right of it and below it. The
    // least box size is applied last and wins over that room.
    o.w = qMax(kFormMinBox, qMin(area.width() - o.x, snapToGrid(width)));
    o.h = qMax(kFormMinBox, qMin(area.height() - o.y, snapToGrid(height)));
}

// Takes sizes and positions to a tenth of a millimetre instead of the grid. The size is settled
// first, since the furthest allowed x and y depend on it.
void setObjectRect(PrintTemplate& form, int index, const QRectF& mm)
{
    PrintObject& o = form.form.at(size_t(index));
    const QSizeF area = formArea(form);
    const double min = o.kind == ObjectKind::Line ? 0 : kFormMinBox;
    const double w = qBound(min, roundToTenth(mm.width()), area.width());
    const double h = qBound(min, roundToTenth(mm.height()), area.height());
    const double x = qBound(0.0, roundToTenth(mm.x()), area.width() - w);
    const double y = qBound(0.0, roundToTenth(mm.y()), area.height() - h);
    // A box from 30 to 50 given to a leftward line puts its start at x 50 with w -20.
    if (o.kind == ObjectKind::Line) {
        // the line keeps its direction within its new box
        o.x = o.w < 0 ? x + w : x;
        o.y = o.h < 0 ? y + h : y;
        o.w = directionOf(o.w) * w;
        o.h = directionOf(o.h) * h;
        return;
    }
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
}

namespace {

// About the width a text takes on one line at a size in points, mm, with the half
// millimetre left and right: a Chinese character is as wide as the size, a Latin
// letter or digit a little more than half of it.
double textWidth(const QString& text, double points)
{
    constexpr double mmPerPoint = 25.4 / 72;
    double ems = 0;
    // This is an estimate without font metrics. "AB" and one Chinese character make 2.2 ems, at 10
    // points about 7.8 mm before the margin is added.
    for (const QChar c : text)
        ems += c.unicode() >= 0x2E80 ? 1.0 : 0.6;
    return ems * points * mmPerPoint + 1.5;
}

} // namespace

void setStaticText(PrintTemplate& form, int index, const QString& text)
{
    PrintObject& o = form.form.at(size_t(index));
    if (o.kind != ObjectKind::Text)
        return;
    o.segments = {Segment{Segment::Kind::Literal, text, {}, {}}};
    const double need = textWidth(text, o.size);
    // The box only ever grows here; a shorter text leaves it as it was. Wrapped and fitted texts
    // keep their box.
    if (!o.wrap && !o.fit && need > o.w) {
        // The extra step makes up for snapping, which may take off as much as half a step.
        resizeObject(form, index, need + kFormStep, o.h);
        // at the page's right edge it moves left to make room
        if (o.w + kFormStep / 2 < need) {
            // The resize stopped at the edge, so the box moves left by the width still missing and
            // one step for the snapping, then is resized again. With a step of 0.5, need 25 and
            // only 10 wide at x 180, it goes to 164.5. A text wider than the area ends at x 0 with
            // the area's full width.
            moveObjectTo(form, index, {o.x - (need - o.w) - kFormStep, o.y});
            resizeObject(form, index, need + kFormStep, o.h);
        }
    }
}

int addStaticText(PrintTemplate& form, const QString& text, QPointF pos)
{
    PrintObject o;
    o.kind = ObjectKind::Text;
    int n = 1;
    auto taken = [&](const QString& name) {
        for (const PrintObject& other : form.form)
            if (other.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Takes the lowest free number, ignoring case: beside memo1 and Memo3 the new text becomes
    // memo2.
    while (taken(QStringLiteral("memo%1").arg(n)))
        ++n;
    o.name = QStringLiteral("memo%1").arg(n);
    o.size = 10;
    o.align = Qt::AlignLeft | Qt::AlignVCenter;
    o.segments = {Segment{Segment::Kind::Literal, text, {}, {}}};
    const QSizeF area = formArea(form);
    o.w = qMin(area.width(), qMax(10.0, snapToGrid(textWidth(text, o.size) + kFormStep)));
    o.h = qMin(area.height(), 6.0);
    // The object must be in the list before moveObjectTo can reach it by index. Being last, it is
    // also the first that hitTest tries.
    form.form.push_back(std::move(o));
    const int index = int(form.form.size()) - 1;
    moveObjectTo(form, index, pos);
    return index;
}

// Fields are refused, as is an index out of range. After a deletion every later object's index is
// one lower, so an index held by the caller has to be renewed.
bool deleteObject(PrintTemplate& form, int index)
{
    if (index < 0 || index >= int(form.form.size()) || form.form[size_t(index)].kind == ObjectKind::Field)
        return false;
    form.form.erase(form.form.begin() + index);
    return true;
}

namespace {

// Must run straight after the element is opened, since the XML writer takes attributes only before
// any content. Left and vertically centred alignment, like the flags that are off, are expressed
// by leaving the attribute out.
void writeTextAttributes(QXmlStreamWriter& w, const PrintObject& o)
{
    w.writeAttribute(QStringLiteral("x"), mmText(o.x));
    w.writeAttribute(QStringLiteral("y"), mmText(o.y));
    w.writeAttribute(QStringLiteral("width"), mmText(o.w));
    w.writeAttribute(QStringLiteral("height"), mmText(o.h));
    if (!o.font.isEmpty())
        w.writeAttribute(QStringLiteral("font"), o.font);
    w.writeAttribute(QStringLiteral("size"), mmText(o.size));
    if (o.bold)
        w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
    if (o.align & Qt::AlignHCenter)
        w.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
    else if (o.align & Qt::AlignRight)
        w.writeAttribute(QStringLiteral("align"), QStringLiteral("right"));
    if (o.align & Qt::AlignTop)
        w.writeAttribute(QStringLiteral("valign"), QStringLiteral("top"));
    else if (o.align & Qt::AlignBottom)
        w.writeAttribute(QStringLiteral("valign"), QStringLiteral("bottom"));
    if (o.wrap)
        w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("true"));
    if (o.fit)
        w.writeAttribute(QStringLiteral("fit"), QStringLiteral("true"));
}

} // namespace

// Page, field, line and frame are written as empty elements that close themselves; only report,
// form and text need an end element.
QByteArray formXml(const PrintTemplate& form)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    const PageSetup& p = form.page;
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), mmText(p.width));
    w.writeAttribute(QStringLiteral("height"), mmText(p.height));
    w.writeAttribute(QStringLiteral("orientation"), p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), mmText(p.left));
    w.writeAttribute(QStringLiteral("top"), mmText(p.top));
    w.writeAttribute(QStringLiteral("right"), mmText(p.right));
    w.writeAttribute(QStringLiteral("bottom"), mmText(p.bottom));
    w.writeStartElement(QStringLiteral("form"));
    w.writeAttribute(QStringLiteral("offsetX"), mmText(form.offsetX));
    w.writeAttribute(QStringLiteral("offsetY"), mmText(form.offsetY));
    for (const PrintObject& o : form.form) {
        switch (o.kind) {
        case ObjectKind::Field:
            w.writeEmptyElement(QStringLiteral("field"));
            w.writeAttribute(QStringLiteral("name"), o.name);
            writeTextAttributes(w, o);
            if (!o.sample.isEmpty())
                w.writeAttribute(QStringLiteral("sample"), o.sample);
            break;
        case ObjectKind::Text:
            w.writeStartElement(QStringLiteral("text"));
            if (!o.name.isEmpty())
                w.writeAttribute(QStringLiteral("name"), o.name);
            writeTextAttributes(w, o);
            w.writeCharacters(o.segments.isEmpty() ? QString() : o.segments.front().text);
            w.writeEndElement();
            break;
        case ObjectKind::Line:
            w.writeEmptyElement(QStringLiteral("line"));
            if (!o.name.isEmpty())
                w.writeAttribute(QStringLiteral("name"), o.name);
            w.writeAttribute(QStringLiteral("x1"), mmText(o.x));
            w.writeAttribute(QStringLiteral("y1"), mmText(o.y));
            // Lines are written by their two end points, so direction survives: x 50 with w -20
            // gives x1 50 and x2 30.
            w.writeAttribute(QStringLiteral("x2"), mmText(o.x + o.w));
            w.writeAttribute(QStringLiteral("y2"), mmText(o.y + o.h));
            w.writeAttribute(QStringLiteral("pen"), mmText(o.pen));
            break;
        case ObjectKind::Frame:
            w.writeEmptyElement(QStringLiteral("frame"));
            if (!o.name.isEmpty())
                w.writeAttribute(QStringLiteral("name"), o.name);
            w.writeAttribute(QStringLiteral("x"), mmText(o.x));
            w.writeAttribute(QStringLiteral("y"), mmText(o.y));
            w.writeAttribute(QStringLiteral("width"), mmText(o.w));
            w.writeAttribute(QStringLiteral("height"), mmText(o.h));
            w.writeAttribute(QStringLiteral("pen"), mmText(o.pen));
            break;
        }
    }
    w.writeEndElement(); // form
    w.writeEndElement(); // report
    w.writeEndDocument();
    return out;
}

void saveForm(const QString& path, const PrintTemplate& form)
{
    const QByteArray bytes = formXml(form);
    // The parsed result is dropped. The check has to come before the write, so that a failure
    // leaves the file at path as it was.
    parseTemplate(bytes, path); // what cannot be read back is not written
    QString error;
    if (!writePrivateFile(path, bytes, &error))
        throw PrintError(QStringLiteral("表单模板 %1 无法保存：%2").arg(path, error));
}

} // namespace qv::print
