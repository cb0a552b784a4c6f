#include "GridKit.h"

#include "Db.h"
#include "IniFile.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QVBoxLayout>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace qv::grid {

namespace {

bool isIdentifier(const QString& s)
{
    static const QRegularExpression re(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return re.match(s).hasMatch();
}

QString quoted(const QString& ident) { return u'"' + ident + u'"'; }

// A field of the grid's order and its position in a row: the sort fields, then the
// key field that breaks their ties.
struct OrderKey {
    QString field;
    bool descending = false;
    int position = -1;
    bool isKey = false; // identifies a row, never null
};

// The order of a statement's rows by the names it delivers (lower-case name ->
// position); empty when rows cannot be found by their keys (no key field).
std::vector<OrderKey> orderKeys(const QList<SortKey>& sort, const QString& keyField, const QStringList& names,
                                const QHash<QString, int>& positions)
{
    const auto real = [&](const QString& name) -> std::pair<QString, int> {
        const auto it = positions.constFind(name.toLower());
        if (it == positions.constEnd() || !isIdentifier(names.at(*it)))
            return {QString(), -1};
        return {names.at(*it), *it};
    };
    std::vector<OrderKey> keys;
    const auto [key, keyAt] = real(keyField);
    if (key.isEmpty())
        return keys;
    for (const SortKey& k : sort) {
        const auto [f, at] = real(k.field);
        if (!f.isEmpty())
            keys.push_back({f, k.descending, at});
    }
    keys.push_back({key, false, keyAt, true});
    return keys;
}

QString orderText(const std::vector<OrderKey>& keys, bool reversed)
{
    QStringList parts;
    for (const OrderKey& k : keys)
        parts.append(quoted(k.field) + (k.descending != reversed ? u" desc"_s : QString()));
    return u" order by "_s + parts.join(u", "_s);
}

// The rows after `row` in the order of the keys (reversed: before it), as a condition
// whose values are appended to params.
QString afterRow(const std::vector<OrderKey>& keys, const std::vector<QVariant>& row, bool reversed, QVariantList& params)
{
    // SQLite sorts nulls first: after a null of an ascending field come the values,
    // after a value of a descending field come the smaller values and the nulls.
    // Each term holds the fields before it equal and moves on at its own.
    QStringList terms;
    QVariantList termValues;
    QString same;
    QVariantList sameValues;
    QString lead; // a range on the first field, so an index of it starts at the row
    QVariant leadValue;
    for (const OrderKey& k : keys) {
        const QVariant v = k.position >= 0 && k.position < int(row.size()) ? row[std::size_t(k.position)] : QVariant();
        const QString f = quoted(k.field);
        const bool down = k.descending != reversed;
        QString step;
        if (!v.isNull()) {
            step = f + (down ? u" < ?"_s : u" > ?"_s);
            if (down && !k.isKey)
                step = u'(' + step + u" or "_s + f + u" is null)"_s;
            if (same.isEmpty() && (!down || k.isKey)) {
                lead = f + (down ? u" <= ?"_s : u" >= ?"_s);
                leadValue = v;
            }
        } else if (!down) {
            step = f + u" is not null"_s;
        }
        if (!step.isEmpty()) {
            terms << (same.isEmpty() ? step : same + u" and "_s + step);
            termValues << sameValues;
            if (!v.isNull())
                termValues << v;
        }
        same += (same.isEmpty() ? QString() : u" and "_s) + f + u" is ?"_s;
        sameValues << v;
    }
    if (terms.isEmpty())
        return u"0"_s;
    QString condition = u'(' + terms.join(u" or "_s) + u')';
    if (!lead.isEmpty()) {
        condition = lead + u" and "_s + condition;
        params << leadValue;
    }
    params << termValues;
    return condition;
}

// One line of a cell's text, as drawText(r, align | TextSingleLine, fm.elidedText(text,
// mode, r.width())) draws it. Eliding shapes the text to measure it and drawText shapes
// it again to lay it out; a text that fits is laid out once here and drawn from that
// layout, placed and clipped the way drawText places and clips a single line. Texts
// that need eliding, and what a plain left-to-right line does not cover (breaks, tabs,
// trailing spaces, right-to-left text, underlined or struck-out fonts, justified
// alignment), take the two calls.
void drawCellText(QPainter* painter, const QRect& r, Qt::Alignment align, const QString& text,
                  Qt::TextElideMode mode, const QFontMetrics& fm)
{
    const auto twoCalls = [&] {
        painter->drawText(r, int(align) | Qt::TextSingleLine, fm.elidedText(text, mode, r.width()));
    };
    const QFont& font = painter->font();
    // the elision measures with fm: the painter's font must measure the same
    const QFontMetrics painted = painter->fontMetrics();
    bool plain = painted.height() == fm.height() && painted.maxWidth() == fm.maxWidth() && mode != Qt::ElideNone &&
                 painter->layoutDirection() != Qt::RightToLeft && !(align & Qt::AlignJustify) && !font.underline() &&
                 !font.strikeOut() && !font.overline() && !text.isEmpty() && !text.back().isSpace();
    for (const QChar c : text) {
        if (!plain)
            break;
        const char16_t u = c.unicode();
        plain = u >= 0x20 && u != 0x9c && u != 0x2028 && u != 0x2029;
    }
    if (!plain || text.isRightToLeft()) {
        twoCalls();
        return;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(painter->layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    const bool oneLine = line.isValid() && !layout.createLine().isValid();
    layout.endLayout();
    const qreal width = oneLine ? line.naturalTextWidth() : 0;
    if (!oneLine || line.descent() < 0 || width > r.width()) { // eliding needed
        twoCalls();
        return;
    }
    const qreal height = line.ascent() + line.descent();
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (align & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    qreal xoff = 0;
    if (align & Qt::AlignRight)
        xoff = r.width() - width;
    else if (align & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    const QRectF box(r);
    const bool clip = !box.contains(QRectF(box.x() + xoff, box.y() + yoff, width, height));
    if (clip) {
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
    }
    const qreal advance = line.horizontalAdvance();
    qreal x = 0;
    if (align & Qt::AlignRight)
        x = box.width() - advance;
    else if (align & Qt::AlignHCenter)
        x = (box.width() - advance) / 2;
    line.draw(painter, QPointF(box.x() + x, box.y() + yoff));
    if (clip)
        painter->restore();
}

// Fills a selected cell with the row's own highlight colour.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell's roles are read in one pass. A row's text and highlight colours change
    // the option's palette, and changing a palette copies all of its brushes; the
    // handful of colour sets a list shows are kept as made palettes, shared by every
    // cell that shows them. Cells with a check box or an icon take Qt's own set-up.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QModelRoleData roles[] = {QModelRoleData(Qt::FontRole),          QModelRoleData(Qt::TextAlignmentRole),
                                  QModelRoleData(Qt::ForegroundRole),    QModelRoleData(Qt::CheckStateRole),
                                  QModelRoleData(Qt::DecorationRole),    QModelRoleData(Qt::DisplayRole),
                                  QModelRoleData(Qt::BackgroundRole),    QModelRoleData(SqlPageModel::HighlightRole)};
        index.multiData(roles);
        const QVariant& font = roles[0].data();
        const QVariant& align = roles[1].data();
        const QVariant& text = roles[2].data();
        const QVariant& display = roles[5].data();
        const QVariant& highlight = roles[7].data();
        if (roles[3].data().isValid() || roles[4].data().isValid()) {
            QStyledItemDelegate::initStyleOption(option, index);
            setColours(option->palette, {}, highlight, text);
            return;
        }
        option->index = index;
        if (font.isValid() && !font.isNull()) {
            option->font = qvariant_cast<QFont>(font).resolve(option->font);
            option->fontMetrics = QFontMetrics(option->font);
        }
        if (align.isValid())
            option->displayAlignment = align.metaType() == QMetaType::fromType<Qt::Alignment>()
                                           ? align.value<Qt::Alignment>()
                                           : Qt::Alignment::fromInt(align.toInt());
        if (display.isValid() && !display.isNull()) {
            option->features |= QStyleOptionViewItem::HasDisplay;
            option->text = displayText(display, option->locale);
        }
        option->backgroundBrush = qvariant_cast<QBrush>(roles[6].data());
        option->styleObject = nullptr;
        setColours(option->palette, text, highlight, text);
    }

private:
    // The palette's text brush from the row's text colour, and its highlight pair from
    // the row's highlight colour (the selected text keeps the row's text colour, black
    // without one).
    void setColours(QPalette& palette, const QVariant& text, const QVariant& highlight,
                    const QVariant& highlightedText) const
    {
        const bool hasText = text.canConvert<QBrush>();
        const QColor hl = highlight.canConvert<QColor>() ? highlight.value<QColor>() : QColor();
        if (!hasText && !hl.isValid())
            return;
        QColor hlText;
        if (hl.isValid()) {
            hlText = highlightedText.value<QColor>();
            if (!hlText.isValid())
                hlText = Qt::black;
        }
        const QBrush textBrush = hasText ? qvariant_cast<QBrush>(text) : QBrush();
        const auto apply = [&](QPalette& p) {
            if (hasText)
                p.setBrush(QPalette::Text, textBrush);
            if (hl.isValid()) {
                p.setColor(QPalette::Highlight, hl);
                p.setColor(QPalette::HighlightedText, hlText);
            }
        };
        if (hasText && textBrush.style() != Qt::SolidPattern) {
            apply(palette); // a pattern or gradient: not kept
            return;
        }
        const Colours key{palette.cacheKey(), hasText ? textBrush.color().rgba64() : QRgba64(),
                          hl.isValid() ? hl.rgba64() : QRgba64(), hlText.isValid() ? hlText.rgba64() : QRgba64(),
                          hasText, hl.isValid()};
        for (const auto& [k, made] : m_palettes) {
            if (k == key) {
                palette = made;
                return;
            }
        }
        apply(palette);
        if (m_palettes.size() >= 32) // a list shows a few colour sets; a changed theme starts afresh
            m_palettes.clear();
        m_palettes.emplace_back(key, palette);
    }

    struct Colours {
        qint64 base;
        QRgba64 text, highlight, highlightedText;
        bool hasText, hasHighlight;
        bool operator==(const Colours& o) const
        {
            return base == o.base && text == o.text && highlight == o.highlight &&
                   highlightedText == o.highlightedText && hasText == o.hasText && hasHighlight == o.hasHighlight;
        }
    };
    mutable std::vector<std::pair<Colours, QPalette>> m_palettes;

public:
    // A plain text cell is drawn straight: the style's panel (background, selection),
    // one elided line and the focus frame, without the general item layout, which
    // shapes every text twice. Cells with a check box, an icon or several lines take
    // the style's whole path.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if ((opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration)) ||
            opt.text.contains(u'\n')) {
            const QWidget* w = opt.widget;
            (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
            return;
        }
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        painter->save();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
        if (!opt.text.isEmpty()) {
            const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                               : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                    : QPalette::Inactive;
            painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                          : QPalette::Text));
            painter->setFont(opt.font);
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
            const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
            drawCellText(painter, textRect, opt.displayAlignment, opt.text, opt.textElideMode, opt.fontMetrics);
        }
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.state |= QStyle::State_KeyboardFocusChange;
            focus.backgroundColor =
                opt.palette.color((opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled,
                                  (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, w);
        }
        painter->restore();
    }
};

// The titles' header. Its height follows the tallest title, and Qt measures every
// title again after each reset of the model and each caption change (three times
// and more while a window opens, each time shaping every title's text in bold). A
// title's size depends only on its text, the header's font, resolution and style and
// the sort indicator, so it is measured once per such key for every grid of the
// program (the lists open again and again with the same titles); titles with a size,
// font or picture of their own, and headers under a style sheet, are measured as Qt
// does.
class TitleHeader : public QHeaderView {
public:
    explicit TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        const QAbstractItemModel* m = model();
        // a style sheet may size one header's titles unlike another's under the same style
        if (!m || style()->inherits("QStyleSheetStyle") ||
            m->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid() ||
            m->headerData(logicalIndex, orientation(), Qt::FontRole).isValid() ||
            m->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        const QString text = m->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        const QStyle* st = style();
        if (font() != m_font || st != m_style || logicalDpiX() != m_dpiX || logicalDpiY() != m_dpiY) {
            m_font = font();
            m_style = st;
            m_dpiX = logicalDpiX();
            m_dpiY = logicalDpiY();
            m_look = m_font.key() + u'|' + QString::number(m_dpiX) + u'|' + QString::number(m_dpiY) + u'|' +
                     QString::number(reinterpret_cast<quintptr>(st), 16) + u'|' + st->name() + u'|';
        }
        // a null text has no margin where an empty one has
        const QString key = m_look + QChar(isSortIndicatorShown() ? u'1' : u'0') + (text.isNull() ? u"0"_s : u"1"_s + text);
        QHash<QString, QSize>& sizes = measured();
        const auto it = sizes.constFind(key);
        if (it != sizes.constEnd())
            return *it;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        if (sizes.size() > 4096) // captions that keep changing
            sizes.clear();
        sizes.insert(key, size);
        return size;
    }
    void changeEvent(QEvent* e) override
    {
        // a style replaced at run time may come back at the address of the old one
        if (e->type() == QEvent::StyleChange)
            measured().clear();
        QHeaderView::changeEvent(e);
    }

private:
    // the font, style and resolution of the last title measured, and their part of the key
    mutable QFont m_font;
    mutable const QStyle* m_style = nullptr;
    mutable int m_dpiX = 0;
    mutable int m_dpiY = 0;
    mutable QString m_look;
    static QHash<QString, QSize>& measured()
    {
        static QHash<QString, QSize> sizes; // widgets live on the GUI thread only
        return sizes;
    }
};

} // namespace

QList<SortKey> parseSortText(const QString& text)
{
    QList<SortKey> keys;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        SortKey k{words.first(), words.size() > 1 && words.at(1).compare(u"DESC"_s, Qt::CaseInsensitive) == 0};
        keys.append(k);
    }
    return keys;
}

QString sortText(const QList<SortKey>& keys)
{
    QStringList parts;
    for (const SortKey& k : keys)
        parts.append(k.descending ? k.field + u" DESC"_s : k.field);
    return parts.join(u',');
}

namespace {

// The lower-case spelling of a field name. Every painted cell looks its field up by
// name, and the names are few: each is lowered once here rather than in a string
// made anew per cell.
const QString& lowerName(const QString& field)
{
    thread_local QHash<QString, QString> lowered;
    auto it = lowered.constFind(field);
    if (it == lowered.constEnd()) {
        if (lowered.size() > 4096) // names made up at run time
            lowered.clear();
        it = lowered.insert(field, field.toLower());
    }
    return *it;
}

} // namespace

int Row::column(const QString& field) const { return m_index->value(lowerName(field), -1); }

QVariant Row::value(const QString& field) const { return at(column(field)); }

QVariant Row::previous(const QString& field) const
{
    return m_previous ? Row(m_previous, m_index, m_position - 1).value(field) : QVariant();
}

// ---------------------------------------------------------------- model

// A count running on its worker thread. The model stops it (interrupting the
// worker's statement) before it takes another statement or goes away, so the
// worker never outlives the model it reports to.
struct SqlPageModel::CountJob {
    std::mutex lock;
    sqlite3* handle = nullptr; // the worker's connection while its statement runs
    bool cancelled = false;
    bool done = false;
    int rows = -1; // -1: the count failed
    std::thread thread;
};

SqlPageModel::SqlPageModel(QObject* parent) : QAbstractTableModel(parent) {}

SqlPageModel::~SqlPageModel() { stopCount(); }

void SqlPageModel::setColumns(const QList<Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_positions.clear();
    endResetModel();
}

int SqlPageModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (!m_columns.at(i).rowNumber && m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SqlPageModel::setColumnCaption(int column, const QString& caption)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString SqlPageModel::fieldIn(const QString& name) const
{
    const auto it = m_fieldIndex.constFind(name.toLower());
    return it == m_fieldIndex.constEnd() ? QString() : m_fieldNames.at(*it);
}

void SqlPageModel::readFieldNames()
{
    m_fieldNames.clear();
    m_fieldIndex.clear();
    m_positions.clear();
    const QString sql = u"select * from ("_s + m_sql + u") limit 0"_s;
    QStringList names;
    bool named = false;
    if (sqlite3* h = db::rawHandle(m_db)) {
        // the names come with the prepared statement, spelled as the driver gives them;
        // nothing needs to run
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) == SQLITE_OK && st &&
            sqlite3_bind_parameter_count(st) == m_params.size()) {
            for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
                names.append(QString::fromUtf8(sqlite3_column_name(st, i)).remove(u'"'));
            named = true;
        }
        sqlite3_finalize(st);
    }
    if (!named) { // through the driver, whose error is the one reported
        QSqlQuery q = db::run(m_db, sql, m_params);
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            names.append(rec.fieldName(i));
        q.finish();
    }
    for (int i = 0; i < names.size(); ++i) {
        m_fieldNames.append(names.at(i));
        // the first column of a name wins, as a field look-up by name does
        const QString lower = names.at(i).toLower();
        if (!m_fieldIndex.contains(lower))
            m_fieldIndex.insert(lower, i);
    }
}

int countRows(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    // stepped on the handle, as the pages are
    int n = 0;
    db::readRows(db, u"select count(*) from ("_s + sql + u')', params, [&n](const db::RowView& v) { n = v.toInt(0); });
    return n;
}

void SqlPageModel::countRows()
{
    m_rows = grid::countRows(m_db, tallySql(), tallyParams());
}

void SqlPageModel::startCount()
{
    sqlite3* h = db::rawHandle(m_db);
    const char* file = h ? sqlite3_db_filename(h, "main") : nullptr;
    if (!file || !*file) { // a database in memory has no second connection
        countRows();
        return;
    }
    auto job = std::make_shared<CountJob>();
    m_count = job;
    m_countKnown = false;
    const QString path = QString::fromUtf8(file);
    job->thread = std::thread([this, job, path, sql = tallySql(), params = tallyParams()] {
        const QString name = u"qv_count_"_s + QString::number(reinterpret_cast<quintptr>(job.get()), 16);
        int rows = -1;
        {
            QString error;
            QSqlDatabase db;
            if (db::openExisting(name, path, &error)) {
                db = QSqlDatabase::database(name, false);
                bool run = false;
                {
                    const std::lock_guard g(job->lock);
                    if (!job->cancelled) {
                        job->handle = db::rawHandle(db);
                        run = true;
                    }
                }
                if (run) {
                    try {
                        rows = grid::countRows(db, sql, params);
                    } catch (const db::DbError&) {
                        rows = -1; // interrupted, or the model counts again itself
                    }
                }
                const std::lock_guard g(job->lock);
                job->handle = nullptr;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        const std::lock_guard g(job->lock);
        job->rows = rows;
        job->done = true;
        if (!job->cancelled)
            QMetaObject::invokeMethod(this, [this, job] {
                if (job != m_count)
                    return; // a later statement took over, or waitForCount took it
                waitForCount();
            }, Qt::QueuedConnection);
    });
}

void SqlPageModel::stopCount()
{
    if (!m_count)
        return;
    {
        const std::lock_guard g(m_count->lock);
        m_count->cancelled = true;
        if (m_count->handle)
            sqlite3_interrupt(m_count->handle);
    }
    if (m_count->thread.joinable())
        m_count->thread.join();
    m_count.reset();
    m_countKnown = true;
}

void SqlPageModel::waitForCount()
{
    if (m_countKnown || !m_count)
        return;
    const std::shared_ptr<CountJob> job = std::move(m_count);
    if (job->thread.joinable())
        job->thread.join();
    int rows = job->rows;
    if (rows < 0) { // the worker could not count: count here
        try {
            rows = grid::countRows(m_db, tallySql(), tallyParams());
        } catch (const db::DbError&) {
            rows = m_rows; // the rows read stay; the next setQuery reports the fault
        }
    }
    takeCount(rows);
}

void SqlPageModel::takeCount(int rows)
{
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) { // rows deleted since the first page was read
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    m_countKnown = true;
    emit rowCountKnown(m_rows);
}

void SqlPageModel::setQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    setQuery(db, sql, params, Tally{});
}

void SqlPageModel::setQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& params,
                            const Tally& tally)
{
    stopCount();
    beginResetModel();
    m_db = db;
    m_sql = sql;
    m_params = params;
    m_tally.reset();
    if (!tally.sql.isEmpty())
        m_tally = tally;
    m_pages.clear();
    m_lru.clear();
    m_rows = 0;
    m_pageReads = 0;
    try {
        readFieldNames();
        // drop sort fields the statement does not deliver
        QList<SortKey> kept;
        for (const SortKey& k : std::as_const(m_sort))
            if (!fieldIn(k.field).isEmpty())
                kept.append(k);
        m_sort = kept;
        if (m_countInBackground) {
            // the first page now; a statement that fills it is counted behind it
            const int firstPage = static_cast<int>(page(0)->rows.size());
            m_rows = firstPage;
            if (firstPage >= m_pageSize)
                startCount();
        } else {
            countRows();
        }
    } catch (...) {
        stopCount();
        m_rows = 0;
        endResetModel();
        throw;
    }
    endResetModel();
    if (m_countKnown)
        emit rowCountKnown(m_rows);
}

void SqlPageModel::reload()
{
    if (m_sql.isEmpty())
        return;
    const QString sql = m_sql;
    const QVariantList params = m_params;
    setQuery(m_db, sql, params, m_tally.value_or(Tally{}));
}

void SqlPageModel::clear()
{
    stopCount();
    beginResetModel();
    m_sql.clear();
    m_params.clear();
    m_tally.reset();
    m_pages.clear();
    m_lru.clear();
    m_fieldNames.clear();
    m_fieldIndex.clear();
    m_positions.clear();
    m_rows = 0;
    endResetModel();
}

void SqlPageModel::restyle()
{
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
        it->styles.clear();
    if (m_rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1),
                         {Qt::ForegroundRole, Qt::BackgroundRole, Qt::FontRole, HighlightRole});
}

void SqlPageModel::setSortKeys(const QList<SortKey>& keys)
{
    QList<SortKey> kept;
    for (const SortKey& k : keys) {
        const QString f = m_fieldNames.isEmpty() ? (isIdentifier(k.field) ? k.field : QString()) : fieldIn(k.field);
        if (!f.isEmpty())
            kept.append({f, k.descending});
    }
    if (kept == m_sort)
        return;
    m_sort = kept;
    if (!m_sql.isEmpty()) {
        beginResetModel();
        m_pages.clear();
        m_lru.clear();
        endResetModel();
    }
    emit headerDataChanged(Qt::Horizontal, 0, qMax(0, int(m_columns.size()) - 1));
    emit sortChanged();
}

void SqlPageModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size() || !m_columns.at(column).sortable || m_columns.at(column).rowNumber)
        return;
    setSortKeys({{m_columns.at(column).field, order == Qt::DescendingOrder}});
}

QString SqlPageModel::orderBy() const
{
    QStringList parts;
    for (const SortKey& k : m_sort) {
        // only names the statement delivers ever reach the SQL text
        const QString f = fieldIn(k.field);
        if (!f.isEmpty() && isIdentifier(f))
            parts.append(quoted(f) + (k.descending ? u" desc"_s : QString()));
    }
    const QString key = fieldIn(m_keyField);
    if (!key.isEmpty() && isIdentifier(key))
        parts.append(quoted(key));
    return parts.isEmpty() ? QString() : u" order by "_s + parts.join(u", "_s);
}

QString SqlPageModel::pagedSql() const { return u"select * from ("_s + m_sql + u')' + orderBy() + u" limit ? offset ?"_s; }

const SqlPageModel::Page* SqlPageModel::page(int pageNo) const
{
    auto it = m_pages.find(pageNo);
    if (it != m_pages.end()) {
        // every painted cell asks for its page: the page in use stays in front without
        // a list node freed and allocated per cell
        if (m_lru.empty() || m_lru.front() != pageNo) {
            m_lru.remove(pageNo);
            m_lru.push_front(pageNo);
        }
        return &*it;
    }
    Page p;
    try {
        // A page is read after the last row of the page before it when that is held, and
        // before the first row of the page after it likewise, by the sort keys; a page
        // nearer the end than the start is read backwards from the last row. Only the
        // pages near the start are read by their position (OFFSET), so a jump to the end
        // and a scroll through the list cost a page each.
        const std::vector<OrderKey> keys = orderKeys(m_sort, m_keyField, m_fieldNames, m_fieldIndex);
        const int first = pageNo * m_pageSize;
        const int inPage = m_countKnown ? std::min(m_pageSize, m_rows - first) : m_pageSize;
        const auto prev = pageNo > 0 ? m_pages.constFind(pageNo - 1) : m_pages.constEnd();
        const auto next = m_pages.constFind(pageNo + 1);
        const QString from = u"select * from ("_s + m_sql + u')';
        QVariantList params = m_params;
        QString sql;
        bool backwards = false;
        int before = pageNo > 0 ? 1 : 0; // rows read ahead of the page for the display hook
        if (!keys.empty() && prev != m_pages.constEnd() && int(prev->rows.size()) == m_pageSize) {
            sql = from + u" where "_s + afterRow(keys, prev->rows.back(), false, params) + orderBy() + u" limit ?"_s;
            params << m_pageSize;
            p.before = prev->rows.back();
            p.hasBefore = true;
            before = 0;
        } else if (!keys.empty() && m_countKnown && inPage > 0 && next != m_pages.constEnd() && !next->rows.empty()) {
            sql = from + u" where "_s + afterRow(keys, next->rows.front(), true, params) + orderText(keys, true) + u" limit ?"_s;
            params << inPage + before;
            backwards = true;
        } else if (!keys.empty() && m_countKnown && inPage > 0 && first >= m_rows / 2) {
            sql = from + orderText(keys, true) + u" limit ? offset ?"_s;
            params << inPage + before << m_rows - first - inPage;
            backwards = true;
        } else {
            sql = pagedSql();
            params << m_pageSize + before << first - before;
        }
        p.rows.reserve(std::size_t(m_pageSize + 1));
        // stepped on the handle, a value per cell and no copy through the driver's cache;
        // the read lock ends with the page
        db::readRows(m_db, sql, params, [&p](const db::RowView& v) {
            const int n = v.columnCount();
            std::vector<QVariant> row;
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                row.push_back(v.value(i));
            p.rows.push_back(std::move(row));
        });
        if (backwards) {
            // a short read backwards reached the first row: nothing comes before it
            if (before > 0 && int(p.rows.size()) < inPage + before)
                before = 0;
            std::reverse(p.rows.begin(), p.rows.end());
        }
        if (before > 0 && !p.rows.empty()) {
            p.before = std::move(p.rows.front());
            p.rows.erase(p.rows.begin());
            p.hasBefore = true;
        }
    } catch (const db::DbError&) {
        // a failed page shows empty rows; the next setQuery reports the fault
    }
    ++m_pageReads;
    while (static_cast<int>(m_lru.size()) >= m_maxPages) {
        m_pages.remove(m_lru.back());
        m_lru.pop_back();
    }
    m_lru.push_front(pageNo);
    return &*m_pages.emplace(pageNo, std::move(p)); // moved in, not copied
}

QVariant SqlPageModel::value(int row, const QString& field) const
{
    if (row < 0 || row >= m_rows)
        return {};
    const Page* p = page(row / m_pageSize);
    const int r = row % m_pageSize;
    if (r >= static_cast<int>(p->rows.size()))
        return {};
    return Row(&p->rows[r], &m_fieldIndex, row).value(field);
}

bool SqlPageModel::refreshRow(int row)
{
    const QString k = fieldIn(m_keyField);
    if (row < 0 || row >= m_rows || k.isEmpty() || !isIdentifier(k))
        return false;
    const int pageNo = row / m_pageSize;
    const auto it = m_pages.find(pageNo);
    const int r = row % m_pageSize;
    if (it == m_pages.end()) // not held: read as it is when shown
        return true;
    if (r >= static_cast<int>(it->rows.size()))
        return false;
    const int keyAt = m_fieldIndex.value(k.toLower());
    QVariantList params = m_params;
    params << it->rows[std::size_t(r)][std::size_t(keyAt)];
    std::vector<QVariant> fresh;
    db::readRows(m_db, u"select * from ("_s + m_sql + u") where "_s + quoted(k) + u" = ? limit 1"_s, params,
                 [&fresh](const db::RowView& v) {
                     fresh.resize(std::size_t(v.columnCount()));
                     for (int i = 0; i < v.columnCount(); ++i)
                         fresh[std::size_t(i)] = v.value(i);
                 });
    if (fresh.empty())
        return false;
    Page& p = *it;
    if (r + 1 == static_cast<int>(p.rows.size())) { // the next page keeps it as its row before
        const auto next = m_pages.find(pageNo + 1);
        if (next != m_pages.end() && next->hasBefore)
            next->before = fresh;
    }
    p.rows[std::size_t(r)] = std::move(fresh);
    if (std::size_t(r) < p.styles.size())
        p.styles[std::size_t(r)].reset();
    if (!m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    return true;
}

int SqlPageModel::findRow(const QVariant& key) const
{
    const QMap<int, QVariant> rows = findRows({key});
    return rows.isEmpty() ? -1 : rows.firstKey();
}

QMap<int, QVariant> SqlPageModel::findRows(const QVariantList& keys) const
{
    QMap<int, QVariant> rows;
    const QString k = fieldIn(m_keyField);
    const QString order = orderBy();
    if (m_sql.isEmpty() || k.isEmpty() || !isIdentifier(k) || order.isEmpty())
        return rows;
    constexpr qsizetype chunk = 500;
    for (qsizetype at = 0; at < keys.size(); at += chunk) {
        const QVariantList part = keys.mid(at, chunk);
        QStringList marks;
        marks.fill(u"?"_s, part.size());
        const QString sql = u"select rn, "_s + quoted(k) + u" from (select "_s + quoted(k) + u", row_number() over ("_s + order.trimmed() +
                            u") as rn from ("_s + m_sql + u")) where "_s + quoted(k) + u" in ("_s + marks.join(u',') +
                            u')';
        try {
            QSqlQuery q = db::run(m_db, sql, m_params + part);
            while (q.next())
                rows.insert(q.value(0).toInt() - 1, q.value(1));
        } catch (const db::DbError&) {
            return {};
        }
    }
    return rows;
}

int SqlPageModel::findNext(const QString& field, const QString& text, int after) const
{
    const QString f = fieldIn(field);
    if (m_sql.isEmpty() || f.isEmpty() || !isIdentifier(f))
        return -1;
    const QString sql = u"select min(rn) from (select "_s + quoted(f) + u" as v, row_number() over ("_s +
                        orderBy().trimmed() +
                        u") as rn from ("_s + m_sql + u")) where rn > ? and v like ? escape '\\'"_s;
    QVariantList params = m_params;
    params << after + 1 << u'%' + db::likeEscape(text) + u'%';
    try {
        const QVariant rn = db::scalar(m_db, sql, params);
        return rn.isNull() ? -1 : rn.toInt() - 1;
    } catch (const db::DbError&) {
        return -1;
    }
}

QVariantList SqlPageModel::sums(const QStringList& fields) const
{
    QVariantList out;
    QStringList exprs;
    for (const QString& f : fields) {
        const QString real = fieldIn(f);
        exprs.append(real.isEmpty() || !isIdentifier(real) ? u"null"_s : u"total("_s + quoted(real) + u')');
    }
    if (m_sql.isEmpty() || exprs.isEmpty()) {
        for (int i = 0; i < fields.size(); ++i)
            out.append(QVariant());
        return out;
    }
    QSqlQuery q = db::run(m_db, u"select "_s + exprs.join(u", "_s) + u" from ("_s + tallySql() + u')', tallyParams());
    if (q.next())
        for (int i = 0; i < fields.size(); ++i)
            out.append(q.value(i));
    q.finish();
    return out;
}

bool SqlPageModel::forEachRow(const std::function<bool(const Row&)>& fn, int pageRows) const
{
    if (m_sql.isEmpty())
        return true;
    // each batch after the first is read after the last row of the one before by the
    // sort keys, so the walk reads every row once; without a key field by position
    const std::vector<OrderKey> keys = orderKeys(m_sort, m_keyField, m_fieldNames, m_fieldIndex);
    const QString from = u"select * from ("_s + m_sql + u')';
    int position = 0;
    std::vector<QVariant> last; // the previous batch's last row
    for (int offset = 0;; offset += pageRows) {
        QVariantList params = m_params;
        QString sql;
        if (keys.empty() || offset == 0) {
            sql = pagedSql();
            params << pageRows << (keys.empty() ? offset : 0);
        } else {
            sql = from + u" where "_s + afterRow(keys, last, false, params) + orderBy() + u" limit ?"_s;
            params << pageRows;
        }
        std::vector<std::vector<QVariant>> rows;
        {
            QSqlQuery q = db::run(m_db, sql, params);
            const int n = q.record().count();
            while (q.next()) {
                std::vector<QVariant> row(n);
                for (int i = 0; i < n; ++i)
                    row[i] = q.value(i);
                rows.push_back(std::move(row));
            }
            q.finish();
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::vector<QVariant>* prev = i > 0 ? &rows[i - 1] : (position > 0 ? &last : nullptr);
            if (!fn(Row(&rows[i], &m_fieldIndex, position++, prev)))
                return false;
        }
        if (!rows.empty())
            last = std::move(rows.back());
        if (static_cast<int>(rows.size()) < pageRows)
            return true;
    }
}

QString SqlPageModel::displayText(const Row& row, const Column& c) const
{
    return displayTextAt(row, c, c.rowNumber ? -1 : row.column(c.field));
}

QString SqlPageModel::displayTextAt(const Row& row, const Column& c, int position) const
{
    if (m_display) {
        if (auto s = m_display(row, c))
            return *s;
    }
    if (c.rowNumber)
        return QString::number(row.position() + 1);
    return shownText(row.at(position), c);
}

QString SqlPageModel::shownText(const QVariant& v, const Column& c) const
{
    if (v.isNull())
        return {};
    if (c.decimals >= 0) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QString::number(d, 'f', c.decimals) : v.toString();
    }
    QString s = v.toString();
    // date-only values are stored at midnight: yyyy-MM-dd 00:00:00
    if (s.size() == 19 && s.at(4) == u'-' && s.at(7) == u'-' && s.endsWith(u" 00:00:00"_s))
        s.truncate(10);
    return s;
}

int SqlPageModel::positionOf(int column) const
{
    if (m_positions.size() != std::size_t(m_columns.size())) {
        m_positions.assign(std::size_t(m_columns.size()), -1);
        for (int i = 0; i < m_columns.size(); ++i)
            if (!m_columns.at(i).rowNumber)
                m_positions[std::size_t(i)] = m_fieldIndex.value(m_columns.at(i).field.toLower(), -1);
    }
    return m_positions[std::size_t(column)];
}

int SqlPageModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int SqlPageModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant SqlPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const Column& c = m_columns.at(index.column());
    switch (role) {
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::FontRole:
    case HighlightRole:
        if (!m_styler) // asked for every painted cell: no page read without a styler
            return {};
        break;
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case RawValueRole:
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.align);
    default:
        return {};
    }
    const Page* p = page(index.row() / m_pageSize);
    const int r = index.row() % m_pageSize;
    if (r >= static_cast<int>(p->rows.size()))
        return {};
    const Row row(&p->rows[r], &m_fieldIndex, index.row(),
                  r > 0 ? &p->rows[r - 1] : (p->hasBefore ? &p->before : nullptr));
    // the cell's value by the column's position in the statement, as row.value(c.field) finds it
    switch (role) {
    case Qt::DisplayRole:
        return displayTextAt(row, c, positionOf(index.column()));
    case Qt::ToolTipRole:
        return {};
    case RawValueRole:
        return c.rowNumber ? QVariant(index.row() + 1) : row.at(positionOf(index.column()));
    default:
        break;
    }
    if (p->styles.size() != p->rows.size())
        p->styles.resize(p->rows.size());
    if (!p->styles[r])
        p->styles[r] = m_styler(row);
    const RowStyle& st = *p->styles[r];
    if (role == Qt::FontRole) {
        if (!st.bold)
            return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    const QColor col = role == Qt::ForegroundRole ? st.text : role == Qt::BackgroundRole ? st.background : st.highlight;
    return col.isValid() ? QVariant(col) : QVariant();
}

QVariant SqlPageModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, o, role);
    if (role != Qt::DisplayRole)
        return {};
    const Column& c = m_columns.at(section);
    QString text = c.caption;
    for (int i = 0; i < m_sort.size(); ++i) {
        if (!c.rowNumber && m_sort.at(i).field.compare(c.field, Qt::CaseInsensitive) == 0) {
            text += m_sort.at(i).descending ? u" ▼"_s : u" ▲"_s;
            if (m_sort.size() > 1)
                text += QString::number(i + 1);
            break;
        }
    }
    return text;
}

Qt::ItemFlags SqlPageModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---------------------------------------------------------------- view

FooterStrip::FooterStrip(QTableView* view, TextOf textOf, QWidget* parent)
    : QWidget(parent), m_view(view), m_textOf(std::move(textOf))
{
    setFixedHeight(fontMetrics().height() + 6);
    const auto repaint = qOverload<>(&QWidget::update);
    connect(view->horizontalHeader(), &QHeaderView::geometriesChanged, this, repaint);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(view->horizontalHeader(), &QHeaderView::sectionMoved, this, repaint);
    connect(view->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, repaint);
}

namespace {
// The margin on each side of a footer text.
constexpr int kFooterMargin = 2;
} // namespace

int FooterStrip::room(int column) const { return m_view->horizontalHeader()->sectionSize(column) - 2 * kFooterMargin; }

QString FooterStrip::shownText(int column) const
{
    const QString text = m_textOf(column);
    if (text.isEmpty() || fontMetrics().horizontalAdvance(text) <= room(column))
        return text;
    return fontMetrics().elidedText(text, Qt::ElideRight, std::max(room(column), 0));
}

bool FooterStrip::fitColumns()
{
    QHeaderView* h = m_view->horizontalHeader();
    const int columns = m_view->model() ? m_view->model()->columnCount() : 0;
    bool widened = false;
    for (int c = 0; c < columns; ++c) {
        if (h->isSectionHidden(c))
            continue;
        const QString text = m_textOf(c);
        const int need = text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text) + 2 * kFooterMargin + 2;
        if (need > h->sectionSize(c)) {
            h->resizeSection(c, need);
            widened = true;
        }
    }
    update();
    return widened;
}

void FooterStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QHeaderView* h = m_view->horizontalHeader();
    const int x0 = m_view->viewport()->x() + m_view->x();
    const int columns = m_view->model() ? m_view->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        if (h->isSectionHidden(c))
            continue;
        const QString text = shownText(c);
        if (text.isEmpty())
            continue;
        // clipped to the column: a text never runs into the column on its left
        const QRect r(x0 + h->sectionViewportPosition(c) + kFooterMargin, 0, std::max(room(c), 0), height());
        p.save();
        p.setClipRect(r);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
        p.restore();
    }
}

GridView::GridView(QWidget* parent, const char* objectName) : QWidget(parent)
{
    setObjectName(QLatin1StringView(objectName) + u"_grid"_s);
    m_view = new QTableView(this);
    m_view->setObjectName(QLatin1StringView(objectName));
    m_view->setHorizontalHeader(new TitleHeader(m_view));
    m_model = new SqlPageModel(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new RowDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(false);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setVisible(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(m_view); // the sum footer goes below it once a list shows sums

    QHeaderView* h = m_view->horizontalHeader();
    connect(h, &QHeaderView::sectionClicked, this, &GridView::titleClicked);
    connect(h, &QHeaderView::sectionMoved, this, [this] {
        if (!m_loading)
            emit layoutEdited();
    });
    connect(h, &QHeaderView::sectionResized, this, [this] {
        if (!m_loading)
            emit layoutEdited();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { refreshFooter(); });
    m_view->installEventFilter(this); // Ctrl+F opens the find dialog
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            emit rowDoubleClicked(i.row());
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionCountChanged(int(m_view->selectionModel()->selectedRows().size())); });
}

void GridView::applyColumns()
{
    const bool was = m_loading;
    m_loading = true;
    const auto& cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        m_view->setColumnWidth(i, cols.at(i).width);
        m_view->setColumnHidden(i, !cols.at(i).visible);
    }
    m_loading = was;
    fitFooter();
}

void GridView::setColumnVisible(int column, bool visible)
{
    m_view->setColumnHidden(column, !visible);
    if (visible)
        fitFooter();
}

bool GridView::isColumnVisible(int column) const { return !m_view->isColumnHidden(column); }

bool GridView::saveLayout(IniFile& ini, const QString& section) const
{
    const QHeaderView* h = m_view->horizontalHeader();
    const auto& cols = m_model->columns();
    bool ok = true;
    for (int i = 0; i < cols.size(); ++i) {
        const QString key = cols.at(i).rowNumber ? u"#row"_s : cols.at(i).field;
        ok = ini.writeString(section, key,
                             QString::number(h->visualIndex(i)) + u',' + QString::number(h->sectionSize(i)) + u',' +
                                 (h->isSectionHidden(i) ? u'0' : u'1')) &&
             ok;
    }
    ok = ini.writeString(section, u"#sort"_s, sortText(m_model->sortKeys())) && ok;
    ok = ini.writeInteger(section, u"#rowheight"_s, m_view->verticalHeader()->defaultSectionSize()) && ok;
    return ok;
}

bool GridView::restoreLayout(const IniFile& ini, const QString& section)
{
    if (!ini.sectionExists(section))
        return false;
    const bool was = m_loading;
    m_loading = true;
    QHeaderView* h = m_view->horizontalHeader();
    const auto& cols = m_model->columns();
    // visual positions, applied in ascending order so earlier moves stay put
    QList<QPair<int, int>> order;
    for (int i = 0; i < cols.size(); ++i) {
        const QString key = cols.at(i).rowNumber ? u"#row"_s : cols.at(i).field;
        const QString v = ini.readString(section, key);
        if (v.isEmpty())
            continue;
        const QStringList parts = v.split(u',');
        bool okPos = false, okWidth = false;
        const int pos = parts.value(0).toInt(&okPos);
        const int width = parts.value(1).toInt(&okWidth);
        if (okWidth && width > 0)
            h->resizeSection(i, width);
        if (parts.size() > 2)
            h->setSectionHidden(i, parts.at(2) == u"0"_s);
        if (okPos)
            order.append({pos, i});
    }
    std::sort(order.begin(), order.end());
    for (const auto& [pos, logical] : order)
        if (pos >= 0 && pos < cols.size())
            h->moveSection(h->visualIndex(logical), pos);
    const int rowHeight = ini.readInteger(section, u"#rowheight"_s, 0);
    if (rowHeight > 4 && rowHeight < 200)
        m_view->verticalHeader()->setDefaultSectionSize(rowHeight);
    if (ini.valueExists(section, u"#sort"_s))
        m_model->setSortKeys(parseSortText(ini.readString(section, u"#sort"_s)));
    m_loading = was;
    fitFooter(); // a saved width never cuts a total
    return true;
}

QList<int> GridView::selectedRows() const
{
    QList<int> rows;
    const QItemSelection sel = m_view->selectionModel()->selection();
    for (const QItemSelectionRange& r : sel)
        for (int i = r.top(); i <= r.bottom(); ++i)
            rows.append(i);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int GridView::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void GridView::setCurrentRow(int row, bool select)
{
    if (row >= m_model->rowCount())
        m_model->waitForCount(); // a row past the first page, before the count came in
    if (row < 0 || row >= m_model->rowCount())
        return;
    int col = 0;
    while (col < m_model->columnCount() - 1 && m_view->isColumnHidden(col))
        ++col;
    const QModelIndex i = m_model->index(row, col);
    m_view->selectionModel()->setCurrentIndex(i, select ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                        : QItemSelectionModel::NoUpdate);
    m_view->scrollTo(i);
}

void GridView::selectRows(const QList<int>& rows)
{
    if (!rows.isEmpty() && rows.last() >= m_model->rowCount())
        m_model->waitForCount();
    QItemSelection sel;
    const int last = m_model->columnCount() - 1;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        if (rows[i] >= 0 && rows[j] < m_model->rowCount())
            sel.select(m_model->index(rows[i], 0), m_model->index(rows[j], last));
        i = j + 1;
    }
    m_view->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->viewport()->update();
}

void GridView::selectAllRows()
{
    m_model->waitForCount();
    if (m_model->rowCount() == 0)
        return;
    const QItemSelection all(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1));
    const QSignalBlocker block(m_view->selectionModel());
    m_view->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
    m_view->viewport()->update();
}

void GridView::setFooterFields(const QStringList& fields)
{
    m_footerFields = fields;
    if (!m_footer && !fields.isEmpty()) {
        m_footer = new FooterStrip(
            m_view, [this](int c) { return footerText(m_model->columns().at(c).field); }, this);
        m_footer->setObjectName(m_view->objectName() + u"_footer"_s);
        layout()->addWidget(m_footer);
    }
    if (m_footer)
        m_footer->setVisible(!fields.isEmpty());
    refreshFooter();
}

QString GridView::footerText(const QString& field) const
{
    const QString f = field.toLower();
    return m_footerLabels.value(f, m_footerTexts.value(f));
}

void GridView::setFooterLabel(const QString& field, const QString& text)
{
    m_footerLabels.insert(field.toLower(), text);
    fitFooter();
}

QDialog* GridView::findDialog()
{
    if (m_find)
        return m_find;
    m_find = new QDialog(this);
    m_find->setObjectName(objectName() + u"_find"_s);
    m_find->setWindowTitle(u"查找"_s);
    auto* column = new QComboBox(m_find);
    column->setObjectName(u"CB_column"_s);
    for (int i = 0; i < m_model->columns().size(); ++i)
        if (!m_model->columns().at(i).rowNumber)
            column->addItem(m_model->columns().at(i).caption, m_model->columns().at(i).field);
    const int current = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 0;
    column->setCurrentIndex(qMax(0, column->findData(m_model->columns().value(current).field)));
    auto* text = new QLineEdit(m_find);
    text->setObjectName(u"E_text"_s);
    auto* next = new QPushButton(u"查找下一个(&N)"_s, m_find);
    next->setObjectName(u"BB_next"_s);
    next->setDefault(true);
    auto* close = new QPushButton(u"关闭(&X)"_s, m_find);
    close->setObjectName(u"BB_close"_s);
    auto* state = new QLabel(m_find);
    state->setObjectName(u"L_state"_s);
    auto* form = new QFormLayout(m_find);
    form->addRow(u"查找列"_s, column);
    form->addRow(u"查找内容"_s, text);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(state, 1);
    buttons->addWidget(next);
    buttons->addWidget(close);
    form->addRow(buttons);
    connect(close, &QPushButton::clicked, m_find, &QDialog::hide);
    connect(next, &QPushButton::clicked, this, [this, column, text, state] {
        const QString field = column->currentData().toString();
        int row = m_model->findNext(field, text->text(), currentRow());
        if (row < 0 && currentRow() >= 0) // from the top again
            row = m_model->findNext(field, text->text(), -1);
        if (row < 0) {
            state->setText(u"没有找到。"_s);
            return;
        }
        state->clear();
        setCurrentRow(row);
        const int c = m_model->columnOf(field);
        if (c >= 0)
            m_view->selectionModel()->setCurrentIndex(m_model->index(row, c), QItemSelectionModel::NoUpdate);
    });
    return m_find;
}

bool GridView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_view && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F && k->modifiers() == Qt::ControlModifier) {
            showFindDialog();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void GridView::showFindDialog()
{
    QDialog* d = findDialog();
    d->show();
    d->raise();
    d->activateWindow();
}

void GridView::refreshFooter()
{
    m_footerTexts.clear();
    if (m_footerFields.isEmpty() || m_model->sql().isEmpty()) {
        if (m_footer)
            m_footer->update();
        return;
    }
    try {
        const QVariantList s = m_model->sums(m_footerFields);
        for (int i = 0; i < m_footerFields.size(); ++i) {
            const int col = m_model->columnOf(m_footerFields.at(i));
            const int dec = col >= 0 ? m_model->columns().at(col).decimals : -1;
            m_footerTexts.insert(m_footerFields.at(i).toLower(),
                                 QString::number(s.value(i).toDouble(), 'f', dec >= 0 ? dec : 2));
        }
    } catch (const db::DbError&) {
        // no sums for a statement that fails
    }
    fitFooter();
}

void GridView::fitFooter()
{
    // the footer shows while the list sums fields
    if (!m_footer || m_footerFields.isEmpty())
        return;
    const bool was = m_loading;
    m_loading = true;
    m_footer->fitColumns();
    m_loading = was;
}

void GridView::titleClicked(int section)
{
    const auto& cols = m_model->columns();
    if (section < 0 || section >= cols.size() || !cols.at(section).sortable || cols.at(section).rowNumber)
        return;
    const QString field = cols.at(section).field;
    QList<SortKey> keys = m_model->sortKeys();
    const bool add = QApplication::keyboardModifiers() & Qt::ControlModifier;
    int found = -1;
    for (int i = 0; i < keys.size(); ++i)
        if (keys.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            found = i;
    if (add) {
        if (found >= 0)
            keys[found].descending = !keys[found].descending;
        else
            keys.append({field, false});
    } else {
        const bool desc = found >= 0 && !keys.at(found).descending;
        keys = {{field, desc}};
    }
    m_model->setSortKeys(keys);
}

} // namespace qv::grid
