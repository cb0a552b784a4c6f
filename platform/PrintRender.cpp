/*
 * Lays reports and forms out as pages of items placed in mm and draws those pages on a paint
 * device or into a PDF. A report goes through render(), where Layout checks the template against
 * the data, opens the datasets and stacks the bands from top to bottom, breaking pages as it goes;
 * a form goes through renderForm(), which makes one page for each record. Both return a document
 * whose items point into the template copy it carries, and paintPage reads fonts, pens and
 * alignment from there. Positions stay in mm until paintPage multiplies them by the device's
 * resolution, so preview and PDF share one layout.
 */
#include "PrintRender.h"

#include "PrintFit.h"

#include "Db.h"
#include "JetFunctions.h"
#include "PrivateFiles.h"
#include "Statement.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlRecord>

#include <cmath>

namespace qv::print {

// The rows are ready at once. Without a statement open() leaves them as they are, so linking such
// a set to a master does not filter it.
DataSet DataSet::fromRows(const QStringList& columns, std::vector<QVariantList> rows)
{
    DataSet s;
    s.m_columns = columns;
    s.m_rows = std::move(rows);
    s.m_open = true;
    return s;
}

// Runs nothing yet; open() does. The statement is kept by address and must outlive the dataset.
DataSet DataSet::fromQuery(const QSqlDatabase& db, const db::Statement& statement, const QVariantList& params)
{
    DataSet s;
    s.m_db = db;
    s.m_statement = &statement;
    s.m_params = params;
    return s;
}

// The values of masterFields are bound after the set's own parameters, in this order, so the SQL
// must place its parameters accordingly.
DataSet& DataSet::linkedTo(const QString& master, const QStringList& masterFields)
{
    m_master = master;
    m_masterFields = masterFields;
    return *this;
}

// Runs the query and replaces the columns and rows of an earlier run, so a linked set can be
// opened again for each master row.
void DataSet::open(const QVariantList& masterValues)
{
    if (!m_statement) {
        m_open = true;
        return;
    }
    QVariantList params = m_params;
    params += masterValues;
    // Absent master values are bound as nulls: with one own parameter, two master fields and no
    // values given, the query gets the parameter and two nulls.
    while (params.size() < m_params.size() + m_masterFields.size())
        params.append(QVariant());
    QSqlQuery q = db::run(m_db, m_statement->sql(), params);
    const QSqlRecord rec = q.record();
    // Taken from the record and not from a row, so an empty result still has its columns and
    // passes Layout's check of the field names.
    m_columns.clear();
    for (int i = 0; i < rec.count(); ++i)
        m_columns.append(rec.fieldName(i));
    m_rows.clear();
    const int n = rec.count();
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        m_rows.push_back(std::move(row));
    }
    m_open = true;
}

// The case of the name does not matter; -1 when there is no such column, and the first one when
// names repeat.
int DataSet::column(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString formatValue(const QVariant& value, const QString& format)
{
    if (!value.isValid() || value.isNull())
        return {};
    QString f = format;
    // "N0.000": a number shown with the pattern after the N
    if (f.size() > 1 && (f[0] == QLatin1Char('N') || f[0] == QLatin1Char('n')) &&
        (f[1] == QLatin1Char('0') || f[1] == QLatin1Char('#')))
        f = f.mid(1);
    if (f.isEmpty()) {
        // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3.
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    }
    const QString s = jet::format(value, f);
    // A null string from the formatter means the value falls back to its plain text; an empty but
    // non-null result is kept.
    return s.isNull() ? value.toString() : s;
}

namespace {

// Holds the place of the page total in a text until run() knows how many pages there are.
constexpr QChar kPagesMark(0xE000);
// Slack in mm, so that rounding in the added band heights does not push a band that just fits to
// the next page.
constexpr double kEps = 0.0005;

// An object of the template put on the sheet with its band's (or form's) corner at
// (ox, oy) mm; a form's field is painted as a text.
DrawItem placed(const PrintObject& o, double ox, double oy)
{
    DrawItem item;
    item.kind = o.kind == ObjectKind::Field ? ObjectKind::Text : o.kind;
    item.object = &o;
    // A line is kept as its two end points, the second one w and h away from the first.
    if (o.kind == ObjectKind::Line)
        item.line = QLineF(ox + o.x, oy + o.y, ox + o.x + o.w, oy + o.y + o.h);
    else
        item.rect = QRectF(ox + o.x, oy + o.y, o.w, o.h);
    return item;
}

// Does one layout: run() moves the pages out at its end, so an object serves once. The template
// and the data are held by reference and must outlive it, and the items point into that template.
class Layout {
public:
    Layout(const PrintTemplate& t, ReportData& d) : m_t(t), m_d(d)
    {
        const PageSetup& p = t.page;
        m_width = p.sheetWidth();
        m_printW = m_width - p.left - p.right;
        m_roll = p.isRoll();
        m_printH = m_roll ? 0 : p.sheetHeight() - p.top - p.bottom;
        m_footer = t.band(BandKind::PageFooter);
    }

    // check() has to come first: it opens the datasets and sets up the sums that even the title
    // may use. The first page is started before any row is current, so fields in its headers show
    // the first row.
    Rendered run()
    {
        check();
        Rendered out;
        out.width = m_width;
        startPage();
        const Band* master = m_t.band(BandKind::Master);
        const Band* detail = m_t.band(BandKind::Detail);
        if (master) {
            DataSet& m = set(master->dataset);
            place(m_t.band(BandKind::MasterHeader));
            for (size_t i = 0; i < m.rows().size(); ++i) {
                cursor(master->dataset) = {int(i), int(i) + 1};
                // Added before the band is placed, so a sum in the master band is a running total
                // that includes its own row: 10, 20 and 5 show as 10, 30 and 35.
                addToSums(master->dataset, m.rows()[i]);
                // From here a page break prints the master header again. It is set for each row
                // because detailGroup() puts its own header there and clears it at the end.
                m_repeat = m_t.band(BandKind::MasterHeader);
                place(master);
                if (detail)
                    detailGroup(*detail);
                m_repeat = m_t.band(BandKind::MasterHeader);
            }
            // The footer and the summary may move to a new page without a column header above
            // them.
            m_repeat = nullptr;
            place(m_t.band(BandKind::MasterFooter));
        } else if (detail) {
            detailGroup(*detail);
        }
        m_repeat = nullptr;
        place(m_t.band(BandKind::Summary));
        finishPage();

        // The total is known only now, after the last page is finished.
        const QString pages = QString::number(m_pages.size());
        for (RenderedPage& page : m_pages)
            for (DrawItem& item : page.items)
                if (item.text.contains(kPagesMark))
                    item.text.replace(kPagesMark, pages);
        out.pages = std::move(m_pages);
        // A roll is as long as its content: margins of 3 mm above and below 120 mm of bands make
        // 126 mm.
        out.height = m_roll ? m_t.page.top + m_y + m_t.page.bottom : m_t.page.sheetHeight();
        return out;
    }

private:
    // Where a dataset stands: row is its 0-based row, -1 before the first, and line the number
    // printed, counted from 1.
    struct Cursor {
        int row = -1;
        int line = 0;
    };

    [[noreturn]] void fail(int line, const PrintObject* o, const QString& what) const
    {
        const QString who = o && !o->name.isEmpty() ? QStringLiteral("（对象 %1）").arg(o->name) : QString();
        throw PrintError(QStringLiteral("报表模板 %1 第 %2 行%3：%4").arg(m_t.path).arg(line).arg(who, what));
    }

    // Names are looked up in lower case, so the caller's keys for datasets, variables and formats
    // must be lower case too. check() has already refused unknown names, so the lookup adds no
    // empty set.
    DataSet& set(const QString& name) { return m_d.datasets[name.toLower()]; }
    Cursor& cursor(const QString& name) { return m_cursors[name.toLower()]; }

    // The values of the master's current row (its first before it moves) for a linked dataset.
    QVariantList masterValues(const DataSet& s)
    {
        QVariantList out;
        if (s.master().isEmpty())
            return out;
        auto it = m_d.datasets.find(s.master().toLower());
        if (it == m_d.datasets.end())
            throw PrintError(QStringLiteral("报表模板 %1：数据集的主数据集 %2 不存在").arg(m_t.path, s.master()));
        DataSet& m = *it;
        // The master may itself be linked, so it is opened first with its own master's values, and
        // a chain opens from the top down.
        if (!m.isOpen())
            m.open(masterValues(m));
        const int row = qMax(0, cursor(s.master()).row);
        for (const QString& f : s.masterFields()) {
            const int c = m.column(f);
            if (c < 0)
                throw PrintError(QStringLiteral("报表模板 %1：主数据集 %2 没有字段 %3").arg(m_t.path, s.master(), f));
            // A master without rows gives nulls, so the linked set can still be opened and its
            // columns checked.
            out.append(row < int(m.rows().size()) ? m.rows()[row][c] : QVariant());
        }
        return out;
    }

    // Every dataset, field and variable named by the template is there.
    void check()
    {
        // Opens a set when it is first named, as its columns are known only then.
        auto needSet = [&](const QString& name, int line, const PrintObject* o) -> DataSet& {
            auto it = m_d.datasets.find(name.toLower());
            if (it == m_d.datasets.end())
                fail(line, o, QStringLiteral("未知的数据集 %1").arg(name));
            if (!it->isOpen())
                it->open(masterValues(*it));
            return *it;
        };
        for (const Band& b : m_t.bands) {
            if (!b.dataset.isEmpty())
                needSet(b.dataset, b.line, nullptr);
            for (const PrintObject& o : b.objects)
                for (const Segment& s : o.segments) {
                    // Each summed column gets its entry here, keyed by column number; addToSums()
                    // adds to no others.
                    if (s.kind == Segment::Kind::Field || s.kind == Segment::Kind::Sum) {
                        DataSet& ds = needSet(s.dataset, o.line, &o);
                        const int c = ds.column(s.field);
                        if (c < 0)
                            fail(o.line, &o, QStringLiteral("未知的字段 %1.%2").arg(s.dataset, s.field));
                        if (s.kind == Segment::Kind::Sum)
                            m_sumCols[s.dataset.toLower()].insert(c, 0.0);
                    } else if (s.kind == Segment::Kind::Variable) {
                        const QString v = s.text.toLower();
                        if (!m_d.variables.contains(v) && !m_t.variables.contains(v))
                            fail(o.line, &o, QStringLiteral("未知的变量 %1").arg(s.text));
                    }
                }
            // Sets that a band walks row by row; evaluate() takes their sums from the running
            // totals and adds up the other sets directly.
            if (b.kind == BandKind::Master || b.kind == BandKind::Detail)
                m_bound.insert(b.dataset.toLower());
        }
        // The same columns, all at zero, for the sums that start anew with each detail group.
        m_groupSums = m_sumCols;
    }

    // Feeds both the total of the report and that of the current group. Text and values that are
    // not finite are passed over, so 10, "abc" and 5 add up to 15.
    void addToSums(const QString& dataset, const QVariantList& row)
    {
        const QString key = dataset.toLower();
        auto total = m_sumCols.find(key);
        if (total == m_sumCols.end())
            return;
        auto& group = m_groupSums[key];
        for (auto it = total->begin(); it != total->end(); ++it) {
            bool ok = false;
            const double v = row.value(it.key()).toDouble(&ok);
            if (ok && std::isfinite(v)) {
                *it += v;
                group[it.key()] += v;
            }
        }
    }

    // Prints the details of the current master row, or of the whole report without a master. The
    // header and footer are printed even when there are no rows.
    void detailGroup(const Band& detail)
    {
        DataSet& d = set(detail.dataset);
        // A linked set is queried again for the current master row; an unlinked one keeps its rows
        // and repeats them under each master row.
        if (!d.master().isEmpty())
            d.open(masterValues(d));
        // Only the group's sums go back to zero; those in m_sumCols run on to the end of the
        // report.
        auto& group = m_groupSums[detail.dataset.toLower()];
        for (auto it = group.begin(); it != group.end(); ++it)
            *it = 0;
        const Band* header = m_t.band(BandKind::DetailHeader);
        // m_repeat is still the master's header here, so a break before the detail header brings
        // the master's header along.
        place(header);
        for (size_t i = 0; i < d.rows().size(); ++i) {
            cursor(detail.dataset) = {int(i), int(i) + 1};
            addToSums(detail.dataset, d.rows()[i]);
            m_repeat = header;
            place(&detail);
        }
        m_repeat = nullptr;
        place(m_t.band(BandKind::DetailFooter));
    }

    // The lowest point a band may reach, with the page footer's height kept free: 277 mm of
    // printable height and a footer of 8 mm leave 269.
    double limit() const { return m_roll ? 1e12 : m_printH - (m_footer ? m_footer->height : 0); }

    // Uses put() and not place(), which could start a page again from within.
    void startPage()
    {
        m_pages.emplace_back();
        m_y = 0;
        if (m_pages.size() == 1)
            put(m_t.band(BandKind::Title));
        put(m_t.band(BandKind::PageHeader));
        if (m_repeat)
            put(m_repeat);
        // Marks the end of the headers, so place() can tell a page that holds nothing else yet.
        m_pageTop = m_y;
    }

    void finishPage()
    {
        if (!m_footer)
            return;
        // On a sheet the footer stands at the bottom however little is above it; on a roll it
        // follows the last band.
        if (!m_roll)
            m_y = m_printH - m_footer->height;
        put(m_footer);
    }

    void place(const Band* b)
    {
        if (!b)
            return;
        // With a limit of 269, a band of 8 mm at 262 would end at 270 and moves on to a new page.
        // A band is not split: one higher than the room is put under the headers and runs over,
        // since the second test avoids leaving a page with nothing but headers before it.
        if (!m_roll && m_y + b->height > limit() + kEps && m_y > m_pageTop + kEps) {
            finishPage();
            startPage();
        }
        put(b);
    }

    // Joins the object's segments into one text. A format given with the data for the object's
    // name takes the place of the template's, and it applies to each value in the text, not to
    // literals or to line and page numbers.
    QString evaluate(const Band& b, const PrintObject& o)
    {
        const QString fmt = m_d.formats.value(o.name.toLower(), o.format);
        QString out;
        for (const Segment& s : o.segments) {
            switch (s.kind) {
            case Segment::Kind::Literal:
                out += s.text;
                break;
            case Segment::Kind::Variable: {
                const QString key = s.text.toLower();
                auto it = m_d.variables.constFind(key);
                // A variable from the data hides one of the same name in the template.
                out += formatValue(it != m_d.variables.cend() ? *it : QVariant(m_t.variables.value(key)), fmt);
                break;
            }
            case Segment::Kind::Field: {
                DataSet& ds = set(s.dataset);
                // A set that no band walks stays at its first row; one without rows adds nothing
                // to the text.
                const int row = qMax(0, cursor(s.dataset).row);
                if (row < int(ds.rows().size()))
                    out += formatValue(ds.rows()[row].value(ds.column(s.field)), fmt);
                break;
            }
            case Segment::Kind::Sum: {
                const QString key = s.dataset.toLower();
                DataSet& ds = set(s.dataset);
                const int c = ds.column(s.field);
                // In a detail footer the sum covers the current group. Elsewhere a set walked by a
                // band gives its total up to the current row, and another set is added up over all
                // its rows.
                double sum = 0;
                if (b.kind == BandKind::DetailFooter)
                    sum = m_groupSums[key].value(c);
                else if (m_bound.contains(key))
                    sum = m_sumCols[key].value(c);
                else
                    for (const QVariantList& r : ds.rows())
                        sum += r.value(c).toDouble();
                out += formatValue(sum, fmt);
                break;
            }
            case Segment::Kind::Line:
                if (!b.dataset.isEmpty())
                    out += QString::number(cursor(b.dataset).line);
                break;
            case Segment::Kind::Page:
                // The page being filled is already in the list, so its size is the current page
                // number, from 1.
                out += QString::number(m_pages.size());
                break;
            case Segment::Kind::Pages:
                out += kPagesMark;
                break;
            }
        }
        return out;
    }

    // Places the band at m_y without asking whether it fits, and moves m_y down by its height.
    // Needs a started page.
    void put(const Band* b)
    {
        if (!b)
            return;
        RenderedPage& page = m_pages.back();
        const double ox = m_t.page.left, oy = m_t.page.top + m_y;
        for (const PrintObject& o : b->objects) {
            DrawItem item = placed(o, ox, oy);
            if (o.kind == ObjectKind::Text)
                item.text = evaluate(*b, o);
            page.items.push_back(std::move(item));
        }
        m_y += b->height;
    }

    const PrintTemplate& m_t;
    ReportData& m_d;
    double m_width = 0, m_printW = 0, m_printH = 0;
    bool m_roll = false;
    const Band* m_footer = nullptr;
    // The header printed again at the top of a new page; null for none.
    const Band* m_repeat = nullptr;
    // Both in mm below the top margin, not from the edge of the sheet.
    double m_y = 0, m_pageTop = 0;
    std::vector<RenderedPage> m_pages;
    QMap<QString, Cursor> m_cursors;
    QMap<QString, QMap<int, double>> m_sumCols, m_groupSums;
    QSet<QString> m_bound;
};

} // namespace

// Changes data: its datasets are opened, and a linked one is left with the rows of the last master
// row printed.
Rendered render(const PrintTemplate& tmpl, ReportData& data)
{
    if (tmpl.isForm)
        throw PrintError(QStringLiteral("报表模板 %1 是表单模板，不能按报表打印").arg(tmpl.path));
    Rendered out = Layout(tmpl, data).run();
    out.tmpl = tmpl;
    // the items point into the copy the document keeps
    for (RenderedPage& page : out.pages)
        for (DrawItem& item : page.items) {
            // Finds the band whose objects hold the item's address; the distance from the first
            // object is its index, and the copy has the same object at the same place.
            for (size_t b = 0; b < tmpl.bands.size(); ++b) {
                const auto& objs = tmpl.bands[b].objects;
                if (!objs.empty() && item.object >= &objs.front() && item.object <= &objs.back()) {
                    item.object = &out.tmpl.bands[b].objects[item.object - &objs.front()];
                    break;
                }
            }
        }
    return out;
}

// Makes one page for each record and so none for an empty list. The form's offsets shift all its
// objects alike.
Rendered renderForm(const PrintTemplate& form, const std::vector<FormValues>& records)
{
    if (!form.isForm)
        throw PrintError(QStringLiteral("报表模板 %1 不是表单模板（缺少 <form>）").arg(form.path));
    Rendered out;
    out.tmpl = form;
    out.width = form.page.sheetWidth();
    out.height = form.page.sheetHeight();
    const double ox = form.page.left + form.offsetX, oy = form.page.top + form.offsetY;
    out.pages.reserve(records.size());
    for (const FormValues& record : records) {
        QHash<QString, QString> values; // by lower-case name, as bookmarks were found
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            values.insert(it.key().toLower(), it.value());
        RenderedPage page;
        page.items.reserve(out.tmpl.form.size());
        for (const PrintObject& o : out.tmpl.form) {
            DrawItem item = placed(o, ox, oy);
            // Tests the object's kind, since placed() has already turned the item's into a text. A
            // field the record does not name stays empty and is not drawn.
            if (o.kind == ObjectKind::Field)
                item.text = values.value(o.name.toLower());
            else if (o.kind == ObjectKind::Text && !o.segments.isEmpty())
                item.text = o.segments.front().text;
            page.items.push_back(std::move(item));
        }
        out.pages.push_back(std::move(page));
    }
    return out;
}

namespace {

QFont objectFont(const PrintObject& o, double size)
{
    // An object without a font of its own gets SimSun.
    QFont font(o.font.isEmpty() ? QStringLiteral("SimSun") : o.font);
    font.setPointSizeF(size);
    font.setBold(o.bold);
    return font;
}

} // namespace

// Draws nothing for a page out of range. It draws in the painter's present transform, so the
// preview's scale applies on top of the mm conversion, and the transform is put back at the end
// for the next page.
void paintPage(QPainter& painter, const Rendered& doc, int page)
{
    if (page < 0 || page >= int(doc.pages.size()))
        return;
    const double dpm = painter.device()->logicalDpiX() / 25.4; // device pixels per mm
    const QTransform keep = painter.worldTransform();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const DrawItem& item : doc.pages[page].items) {
        const PrintObject& o = *item.object;
        if (item.kind == ObjectKind::Line || item.kind == ObjectKind::Frame) {
            QPen pen(Qt::black);
            // At least 0.05 mm, because Qt draws a pen of width 0 one pixel wide at any scale,
            // which on a 1200 dpi page would be hardly visible.
            pen.setWidthF(qMax(0.05, o.pen) * dpm);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            if (item.kind == ObjectKind::Line)
                painter.drawLine(QLineF(item.line.p1() * dpm, item.line.p2() * dpm));
            else
                painter.drawRect(QRectF(item.rect.topLeft() * dpm, item.rect.size() * dpm));
            continue;
        }
        if (item.text.isEmpty())
            continue;
        painter.setPen(Qt::black);
        // text stands half a millimetre inside its box on the left and the right, and
        // nowhere outside it
        const QRectF box((item.rect.left() + 0.5) * dpm, item.rect.top() * dpm, qMax(0.0, item.rect.width() - 1.0) * dpm,
                         item.rect.height() * dpm);
        drawFitted(painter, fitText(objectFont(o, o.size), painter.device(), item.text, box.size(), o.wrap), box, o.align);
    }
    painter.setWorldTransform(keep);
}

void paintPages(QPainter& painter, QPagedPaintDevice& device, const Rendered& doc)
{
    for (int i = 0; i < int(doc.pages.size()); ++i) {
        // The device already stands on its first page when painting starts; asking for one there
        // would leave a blank sheet in front.
        if (i > 0 && !device.newPage())
            throw PrintError(QStringLiteral("无法开始第 %1 页").arg(i + 1));
        paintPage(painter, doc, i);
    }
}

// False when the painter cannot start or finish; a page that cannot be started throws instead.
bool writePdfTo(const Rendered& doc, QIODevice& out)
{
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
    // The items' positions already include the template's margins, and margins here would shift
    // them a second time.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Set before painting begins, as paintPage derives its pixels per mm from it: 1200 / 25.4 is
    // about 47.
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Quorvia"));
    writer.setTitle(QFileInfo(doc.tmpl.path).completeBaseName());
    // Declared after the writer so that it is destroyed first, also when paintPages throws.
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    paintPages(painter, writer, doc);
    return painter.end();
}

void writePdf(const Rendered& doc, const QString& path)
{
    // written beside the target and moved over it only when complete, as a private file
    QString error;
    const bool written = writePrivateFileBy(
        path,
        [&](QIODevice& file) {
            // Throws from inside the callback, so a failed drawing does not count as written;
            // trouble with the file itself comes back as false with its reason in error.
            if (!writePdfTo(doc, file))
                throw PrintError(QStringLiteral("无法写入文件 %1").arg(path));
            return true;
        },
        &error);
    if (!written)
        throw PrintError(QStringLiteral("无法写入文件 %1：%2").arg(path, error));
}

} // namespace qv::print
