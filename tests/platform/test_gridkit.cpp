// The grid kit: counting and paged reading, SQL sorting, layouts in INI files,
// row colours, footer sums and selections.
#include "Db.h"
#include "GridDelete.h"
#include "GridHooks.h"
#include "GridKit.h"
#include "IniFile.h"
#include "TestKit.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <numeric>
#include <QTableView>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;
using qv::grid::Column;
using qv::grid::GridView;
using qv::grid::SortKey;
using qv::grid::SqlPageModel;

namespace {

class GridKit : public qvtest::ProgramFolderTest {
public:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openFile(u"g"_s, path(u"g.db"_s), true, &error)) << error.toStdString();
        qv::db::run(db(), u"create table t (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, grp INTEGER, amount REAL)"_s);
        qv::db::Transaction tr(db());
        for (int i = 1; i <= 1000; ++i)
            qv::db::run(db(), u"insert into t values (?, ?, ?, ?)"_s,
                        {i, u"n%1"_s.arg(1000 - i, 4, 10, QLatin1Char('0')), i % 3, i * 0.5});
        tr.commit();
    }
    void TearDown() override
    {
        QSqlDatabase::database(u"g"_s, false).close();
        QSqlDatabase::removeDatabase(u"g"_s);
        QSqlDatabase::database(u"w"_s, false).close();
        QSqlDatabase::removeDatabase(u"w"_s);
        ProgramFolderTest::TearDown();
    }
    static QSqlDatabase db() { return QSqlDatabase::database(u"g"_s, false); }
    static QList<Column> columns()
    {
        Column number;
        number.rowNumber = true;
        number.caption = u"序号"_s;
        number.sortable = false;
        Column amount{u"amount"_s, u"金额"_s};
        amount.decimals = 2;
        return {number, {u"ID"_s, u"编号"_s}, {u"name"_s, u"姓名"_s}, {u"grp"_s, u"组"_s}, amount};
    }
    static void setUp(SqlPageModel& m, const QString& where = {}, const QVariantList& params = {})
    {
        m.setColumns(columns());
        m.setKeyField(u"id"_s);
        m.setPageSize(50);
        m.setQuery(db(), u"select id, name, grp, amount from t"_s + where, params);
    }
};

TEST_F(GridKit, ModelPassesQtsModelTester)
{
    SqlPageModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    setUp(m, u" where grp = ?"_s, {1});
    EXPECT_EQ(m.rowCount(), 334);
    m.setSortKeys({{u"name"_s, true}});
    m.reload();
    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
}

TEST_F(GridKit, CountsWithSqlAndReadsOnlyThePagesShown)
{
    SqlPageModel m;
    setUp(m);
    EXPECT_EQ(m.rowCount(), 1000);
    EXPECT_EQ(m.pageReads(), 0);
    EXPECT_EQ(m.index(999, 1).data().toString(), u"1000"_s); // the last row without the ones before
    EXPECT_EQ(m.pageReads(), 1);
    EXPECT_EQ(m.index(950, 1).data().toString(), u"951"_s); // same page
    EXPECT_EQ(m.pageReads(), 1);
    m.setPageCache(3);
    for (int r = 0; r < 1000; r += 50)
        m.index(r, 2).data();
    EXPECT_LE(m.cachedPages(), 3);
    EXPECT_EQ(m.index(0, 0).data().toString(), u"1"_s);   // row number
    EXPECT_EQ(m.index(2, 4).data().toString(), u"1.50"_s); // two decimals
}

TEST_F(GridKit, ReadPagesLeaveNoLockForWriters)
{
    SqlPageModel m;
    setUp(m);
    m.index(500, 2).data();
    QString error;
    ASSERT_TRUE(qv::db::openFile(u"w"_s, path(u"g.db"_s), false, &error));
    QSqlDatabase w = QSqlDatabase::database(u"w"_s, false);
    qv::db::run(w, u"pragma busy_timeout = 0"_s);
    // a writer commits at once: no statement of the grid holds the read lock
    EXPECT_NO_THROW(qv::db::run(w, u"delete from t where id = 1"_s));
    m.reload();
    EXPECT_EQ(m.rowCount(), 999);
}

TEST_F(GridKit, SortsInSqlAndBreaksTiesByKey)
{
    SqlPageModel m;
    setUp(m);
    m.setSortKeys({{u"GRP"_s, true}, {u"amount"_s, false}});
    ASSERT_EQ(m.sortKeys().size(), 2);
    EXPECT_EQ(m.sortKeys().at(0).field, u"grp"_s); // the statement's spelling
    EXPECT_EQ(m.index(0, 1).data().toString(), u"2"_s);
    EXPECT_EQ(m.index(1, 1).data().toString(), u"5"_s);
    EXPECT_EQ(m.index(999, 1).data().toString(), u"999"_s);
    EXPECT_TRUE(m.headerData(3, Qt::Horizontal).toString().startsWith(u"组 ▼"_s));
    // names the statement does not deliver never reach the SQL
    m.setSortKeys({{u"name; drop table t"_s, false}, {u"nosuch"_s, true}});
    EXPECT_TRUE(m.sortKeys().isEmpty());
    EXPECT_EQ(m.index(0, 1).data().toString(), u"1"_s);
    m.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(m.index(0, 2).data().toString(), u"n0000"_s);
}

// A list whose statement joins what cannot add or drop a row is counted and summed by
// its tally statement: the statements that count and sum are the tally's, in the
// foreground, in the background and after a reload; the next statement without a
// tally is counted by itself again.
TEST_F(GridKit, ATallyStatementCountsAndSumsTheList)
{
    qv::db::run(db(), u"create table g (grp INTEGER PRIMARY KEY, label TEXT)"_s);
    qv::db::run(db(), u"insert into g values (0, 'zero'), (1, 'one'), (2, 'two')"_s);
    const QString list = u"select t.id as id, t.name as name, t.grp as grp, t.amount as amount, g.label as label "
                         u"from t left join g on g.grp = t.grp where t.grp = ?"_s;
    const SqlPageModel::Tally tally{u"select amount from t where grp = ?"_s, {1}};
    QStringList counted; // the statements that read every row: count and sums
    qv::db::watchStatements(db(), [&counted](sqlite3_stmt* st) {
        const QString sql = QString::fromUtf8(sqlite3_sql(st));
        if (sql.startsWith(u"select count(*)"_s) || sql.startsWith(u"select total("_s))
            counted << sql;
    });
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "counted in the background" : "counted at once");
        counted.clear();
        SqlPageModel m;
        m.setColumns(columns());
        m.setKeyField(u"id"_s);
        m.setPageSize(50);
        m.setCountInBackground(background);
        m.setQuery(db(), list, {1}, tally);
        m.waitForCount();
        EXPECT_EQ(m.rowCount(), 334);
        EXPECT_DOUBLE_EQ(m.sums({u"amount"_s}).at(0).toDouble(), 0.5 * (1 + 1000) * 334 / 2);
        m.reload();
        m.waitForCount();
        EXPECT_EQ(m.rowCount(), 334);
        EXPECT_EQ(m.value(0, u"label"_s).toString(), u"one"_s);
        m.sums({u"amount"_s});
        for (const QString& sql : std::as_const(counted))
            EXPECT_FALSE(sql.contains(u" join "_s)) << sql.toStdString();
        EXPECT_GE(counted.size(), background ? 2 : 4); // a background count runs on its own connection
        counted.clear();
        m.setQuery(db(), list, {1});
        m.waitForCount();
        EXPECT_EQ(m.rowCount(), 334);
        m.sums({u"amount"_s});
        ASSERT_FALSE(counted.isEmpty());
        for (const QString& sql : std::as_const(counted))
            EXPECT_TRUE(sql.contains(u" join "_s)) << sql.toStdString();
    }
    qv::db::watchStatements(db(), {});
}

TEST_F(GridKit, FindsRowsSumsAndWalksEveryRow)
{
    SqlPageModel m;
    setUp(m, u" where grp = ?"_s, {0});
    m.setSortKeys({{u"amount"_s, true}});
    EXPECT_EQ(m.findRow(999), 0);
    EXPECT_EQ(m.findRow(3), 332);
    EXPECT_EQ(m.findRow(4), -1);
    const QVariantList s = m.sums({u"amount"_s, u"nosuch"_s});
    EXPECT_DOUBLE_EQ(s.at(0).toDouble(), 0.5 * (3 + 999) * 333 / 2);
    EXPECT_TRUE(s.at(1).isNull() || s.at(1).toDouble() == 0);
    int n = 0;
    QVariant last;
    EXPECT_TRUE(m.forEachRow([&](const qv::grid::Row& r) {
        ++n;
        last = r.value(u"ID"_s);
        return true;
    }, 40));
    EXPECT_EQ(n, 333);
    EXPECT_EQ(last.toInt(), 3);
    n = 0;
    EXPECT_FALSE(m.forEachRow([&](const qv::grid::Row&) { return ++n < 10; }));
    EXPECT_EQ(n, 10);
}

TEST_F(GridKit, ColoursRowsThroughTheHook)
{
    SqlPageModel m;
    setUp(m);
    m.setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (r.value(u"grp"_s).toInt() == 0) {
            s.text = QColor(0, 0, 255);
            s.highlight = QColor(166, 202, 240);
        }
        return s;
    });
    EXPECT_EQ(m.index(2, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_EQ(m.index(2, 2).data(SqlPageModel::HighlightRole).value<QColor>(), QColor(166, 202, 240));
    EXPECT_FALSE(m.index(0, 2).data(Qt::ForegroundRole).isValid());
    // the styler is asked once per row until restyle()
    int asked = 0;
    m.setRowStyler([&](const qv::grid::Row&) {
        ++asked;
        return qv::grid::RowStyle{QColor(1, 2, 3), {}, {}};
    });
    m.restyle();
    for (int role : {int(Qt::ForegroundRole), int(Qt::BackgroundRole), int(SqlPageModel::HighlightRole)})
        m.index(7, 1).data(role);
    EXPECT_EQ(asked, 1);
    m.restyle();
    EXPECT_EQ(m.index(7, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(1, 2, 3));
    EXPECT_EQ(asked, 2);
    m.setDisplayHook([](const qv::grid::Row& r, const Column& c) -> std::optional<QString> {
        if (c.rowNumber)
            return u"  "_s + QString::number(r.position() + 1);
        return std::nullopt;
    });
    EXPECT_EQ(m.index(4, 0).data().toString(), u"  5"_s);
}

TEST_F(GridKit, ABadStatementLeavesAnEmptyModel)
{
    SqlPageModel m;
    m.setColumns(columns());
    EXPECT_THROW(m.setQuery(db(), u"select nosuch from t"_s), qv::db::DbError);
    EXPECT_EQ(m.rowCount(), 0);
    setUp(m);
    EXPECT_EQ(m.rowCount(), 1000);
}

TEST_F(GridKit, LayoutSurvivesTheIniFile)
{
    qv::IniFile ini(path(u"GLTest.ini"_s));
    {
        GridView g(nullptr, "DBGE_list");
        setUp(*g.model());
        g.applyColumns();
        QHeaderView* h = g.view()->horizontalHeader();
        h->moveSection(h->visualIndex(2), 0); // name first
        h->resizeSection(3, 133);
        g.setColumnVisible(4, false);
        g.view()->verticalHeader()->setDefaultSectionSize(31);
        g.model()->setSortKeys({{u"grp"_s, false}, {u"name"_s, true}});
        g.saveLayout(ini, u"Sec_qvt"_s);
    }
    GridView g(nullptr, "DBGE_list");
    setUp(*g.model());
    g.applyColumns();
    bool edited = false;
    QObject::connect(&g, &GridView::layoutEdited, [&] { edited = true; });
    ASSERT_TRUE(g.restoreLayout(qv::IniFile(path(u"GLTest.ini"_s)), u"sec_QVT"_s));
    EXPECT_FALSE(edited); // restoring is not the user's change
    QHeaderView* h = g.view()->horizontalHeader();
    EXPECT_EQ(h->logicalIndex(0), 2);
    EXPECT_EQ(h->sectionSize(3), 133);
    EXPECT_FALSE(g.isColumnVisible(4));
    EXPECT_EQ(g.view()->verticalHeader()->defaultSectionSize(), 31);
    EXPECT_EQ(g.model()->sortKeys(), (QList<SortKey>{{u"grp"_s, false}, {u"name"_s, true}}));
    EXPECT_FALSE(g.restoreLayout(qv::IniFile(path(u"GLTest.ini"_s)), u"Other"_s));
    h->resizeSection(1, 90);
    EXPECT_TRUE(edited);
}

// What the grid paints for a row's own colours: its text colour, its background, and
// when selected its highlight with its text colour on it; rows without colours take
// the view's palette, also after the palette changes.
TEST_F(GridKit, PaintsEachRowsColoursAndItsSelection)
{
    GridView g(nullptr, "DBGE_list");
    setUp(*g.model());
    g.applyColumns();
    const QColor blue(0, 0, 255), sky(166, 202, 240), rose(255, 200, 200), maroon(128, 0, 0);
    g.model()->setRowStyler([&](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        switch (r.position()) {
        case 2: s.text = blue; s.highlight = sky; break;     // coloured, shown selected and not
        case 3: s.text = blue; s.highlight = sky; break;
        case 4: s.background = rose; break;                  // a background only
        case 5: s.highlight = sky; break;                    // a highlight without a text colour
        case 6: s.text = maroon; break;                      // a text colour without a highlight
        case 7: s.text = maroon; break;
        default: break;
        }
        return s;
    });
    QTableView* v = g.view();
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::MultiSelection);
    g.resize(600, 400);
    g.show();
    v->setCurrentIndex(g.model()->index(9, 0)); // the focus frame away from the rows looked at
    v->clearSelection();
    for (int row : {0, 2, 4, 4 /* unselect again */, 5, 6})
        v->selectionModel()->select(g.model()->index(row, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    const auto cell = [&](int row) {
        QCoreApplication::processEvents();
        const QRect r = v->visualRect(g.model()->index(row, 2)); // the name column: "n0999"...
        return v->viewport()->grab().toImage().copy(r.adjusted(1, 1, -1, -1));
    };
    // the colour most pixels have, and whether any pixel is close to the text colour
    const auto fill = [](const QImage& img) {
        QHash<QRgb, int> n;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ++n[img.pixel(x, y)];
        QRgb best = 0;
        int most = -1;
        for (auto it = n.cbegin(); it != n.cend(); ++it)
            if (it.value() > most)
                best = it.key(), most = it.value();
        return QColor(best);
    };
    const auto hasText = [](const QImage& img, const QColor& c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p = img.pixelColor(x, y);
                if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                    std::abs(p.blue() - c.blue()) < 40)
                    return true;
            }
        return false;
    };
    const QPalette pal = v->palette();
    const QColor base = pal.color(QPalette::Base);
    const QColor active = pal.color(v->isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    struct Case {
        int row;
        QColor fill, text;
    };
    const Case cases[] = {
        {0, active, pal.color(QPalette::HighlightedText)}, // selected, no colours of its own
        {1, base, pal.color(QPalette::Text)},              // neither
        {2, sky, blue},                                    // selected, the row's highlight and text
        {3, base, blue},                                   // not selected, the row's text
        {4, rose, pal.color(QPalette::Text)},              // its background
        {5, sky, Qt::black},                               // selected: black on the row's highlight
        {7, base, maroon},
        {6, active, pal.color(QPalette::HighlightedText)}, // selected without a highlight: the view's pair
    };
    for (const Case& c : cases) {
        const QImage img = cell(c.row);
        EXPECT_EQ(fill(img), c.fill) << "row " << c.row;
        EXPECT_TRUE(hasText(img, c.text)) << "row " << c.row;
    }
    // a changed palette reaches the rows without colours, not the coloured ones
    QPalette green = pal;
    green.setColor(QPalette::Highlight, QColor(0, 160, 0));
    v->setPalette(green);
    EXPECT_EQ(fill(cell(0)), QColor(0, 160, 0));
    EXPECT_EQ(fill(cell(2)), sky);
    EXPECT_TRUE(hasText(cell(3), blue));
    qvtest::shot(&g, "gridkit-row-colours");
}

TEST_F(GridKit, TheTitlesTakeTheSizeQtGivesThemAsCaptionsFontAndSortChange)
{
    GridView g(nullptr, "DBGE_list");
    setUp(*g.model());
    g.applyColumns();
    QHeaderView* titles = g.view()->horizontalHeader();
    QHeaderView plain(Qt::Horizontal); // Qt's own measuring of the same titles
    plain.setModel(g.model());
    const auto expectSameSize = [&](const char* when) {
        plain.setFont(titles->font());
        plain.setSortIndicatorShown(titles->isSortIndicatorShown());
        EXPECT_EQ(titles->sizeHint(), plain.sizeHint()) << when;
    };
    expectSameSize("opened");
    g.model()->setColumnCaption(2, u"一个很长很长的客户姓名标题"_s);
    expectSameSize("a longer caption");
    g.model()->setColumnCaption(2, u"名"_s);
    expectSameSize("a shorter caption again");
    g.model()->setSortKeys({{u"grp"_s, true}, {u"name"_s, false}}); // arrows and numbers in the captions
    expectSameSize("sorted");
    QFont big = titles->font();
    big.setPointSize(big.pointSize() * 2);
    titles->setFont(big);
    expectSameSize("a larger font");
    titles->setSortIndicatorShown(true);
    expectSameSize("the sort indicator shown");
    g.model()->setColumnCaption(1, QString());
    expectSameSize("an empty caption");
}

TEST_F(GridKit, AStyleSheetThatPadsOneGridsTitlesLeavesTheOthersAlone)
{
    qApp->setStyleSheet(u"QTableView#DBGE_padded QHeaderView::section { padding: 9px; }"_s);
    GridView padded(nullptr, "DBGE_padded");
    GridView other(nullptr, "DBGE_other");
    QHeaderView plain(Qt::Horizontal);
    for (GridView* g : {&padded, &other}) {
        setUp(*g->model());
        g->applyColumns();
    }
    plain.setModel(other.model());
    const QSize paddedSize = padded.view()->horizontalHeader()->sizeHint();
    EXPECT_EQ(other.view()->horizontalHeader()->sizeHint(), plain.sizeHint());
    EXPECT_GT(paddedSize.height(), plain.sizeHint().height());
    qApp->setStyleSheet(QString());
}

// A cell's text as drawText draws the elided text, pixel for pixel: texts that fit,
// texts that are cut with "…", and texts the grid leaves to drawText, in each alignment.
TEST_F(GridKit, CellTextsLookAsDrawTextDrawsThemElidedOrNot)
{
    qv::db::run(db(), u"create table c (id INTEGER PRIMARY KEY, txt TEXT)"_s);
    const QStringList texts{u"n0001"_s, u"客户1521"_s, u"杭州"_s, u"0571-8001521"_s, u"2024-03-01"_s, u"521.00"_s,
                            u"一个很长很长很长很长的公司名称"_s, u"mixed 中文 and Latin text"_s, u"W"_s, u"  leading"_s,
                            u"trailing  "_s, u"tab\there"_s, u"R&D"_s, u"العربية"_s, u"x\u0303 combining"_s,
                            u"line\u2028separator"_s};
    for (int i = 0; i < texts.size(); ++i)
        qv::db::run(db(), u"insert into c values (?, ?)"_s, {i + 1, texts.at(i)});
    GridView g(nullptr, "DBGE_list");
    Column left{u"txt"_s, u"左"_s};
    Column right{u"txt"_s, u"右"_s};
    right.align = Qt::AlignRight | Qt::AlignVCenter;
    Column centre{u"txt"_s, u"中"_s};
    centre.align = Qt::AlignCenter;
    Column bottom{u"txt"_s, u"下"_s};
    bottom.align = Qt::AlignLeft | Qt::AlignBottom;
    g.model()->setColumns({left, right, centre, bottom});
    g.model()->setKeyField(u"id"_s);
    g.model()->setQuery(db(), u"select id, txt from c"_s);
    QTableView* view = g.view();
    QStyle* style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (const QSize size : {QSize(260, 22), QSize(60, 22), QSize(23, 22), QSize(120, 13)}) {
        for (int row = 0; row < texts.size(); ++row) {
            for (int col = 0; col < 4; ++col) {
                const QModelIndex index = g.model()->index(row, col);
                QStyleOptionViewItem opt;
                opt.initFrom(view);
                opt.widget = view;
                opt.rect = QRect(QPoint(3, 2), size);
                opt.state = QStyle::State_Enabled | QStyle::State_Active;
                opt.textElideMode = Qt::ElideRight;
                QImage drawn(size + QSize(6, 4), QImage::Format_ARGB32_Premultiplied);
                drawn.fill(Qt::white);
                {
                    QPainter p(&drawn);
                    view->itemDelegate()->paint(&p, opt, index);
                }
                QImage expected(drawn.size(), drawn.format());
                expected.fill(Qt::white);
                {
                    QPainter p(&expected);
                    p.setPen(opt.palette.color(QPalette::Normal, QPalette::Text));
                    p.setFont(opt.font);
                    const QRect r = opt.rect.adjusted(margin, 0, -margin, 0);
                    QString text = index.data().toString();
                    text.replace(u'\n', QChar::LineSeparator); // as the item delegate hands it on
                    const int align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>().toInt();
                    p.drawText(r, align | Qt::TextSingleLine, opt.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
                }
                EXPECT_TRUE(drawn == expected) << texts.at(row).toStdString() << " column " << col << " in "
                                               << size.width() << "x" << size.height();
            }
        }
    }
}

TEST_F(GridKit, TheFieldNamesAreTheOnesTheDriverGives)
{
    const QString sql = u"select id as \"My Id\", name as [nm], t.grp, amount * 2, 'x' as \"a\"\"b\", "
                        u"id as ID2, grp as GRP from t where grp = ?"_s;
    SqlPageModel m;
    m.setColumns(columns());
    m.setQuery(db(), sql, {1});
    QSqlQuery q = qv::db::run(db(), u"select * from ("_s + sql + u") limit 0"_s, {1});
    QStringList driver;
    for (int i = 0; i < q.record().count(); ++i)
        driver.append(q.record().fieldName(i));
    EXPECT_EQ(m.fieldNames(), driver);
    EXPECT_EQ(m.rowCount(), 334);
    // a statement the driver refuses is reported as before
    EXPECT_THROW(m.setQuery(db(), u"select nosuch from t where grp = ?"_s, {1}), qv::db::DbError);
    EXPECT_THROW(m.setQuery(db(), u"select id from t where grp = ?"_s), qv::db::DbError); // a value missing
}

TEST_F(GridKit, FieldsAreFoundWhateverTheirCase)
{
    SqlPageModel m;
    setUp(m);
    QStringList seen;
    m.setRowStyler([&](const qv::grid::Row& r) {
        for (const QString& f : {u"NAME"_s, u"Name"_s, u"name"_s, u"nAmE"_s, u"nosuch"_s})
            seen.append(r.value(f).isValid() ? r.value(f).toString() : u"-"_s);
        return qv::grid::RowStyle{};
    });
    m.index(0, 2).data(Qt::ForegroundRole);
    EXPECT_EQ(seen, (QStringList{u"n0999"_s, u"n0999"_s, u"n0999"_s, u"n0999"_s, u"-"_s}));
}

TEST_F(GridKit, SelectsManyRowsAndSumsTheFooter)
{
    GridView g(nullptr, "DBGE_list");
    setUp(*g.model(), u" where id <= ?"_s, {4});
    g.setFooterFields({u"amount"_s});
    EXPECT_EQ(g.footerText(u"AMOUNT"_s), u"5.00"_s);
    g.selectAllRows();
    EXPECT_EQ(g.selectedRows(), (QList<int>{0, 1, 2, 3}));
    g.setCurrentRow(2);
    EXPECT_EQ(g.selectedRows(), (QList<int>{2}));
    EXPECT_EQ(g.currentRow(), 2);
    g.view()->selectionModel()->select(g.model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(g.selectedRows(), (QList<int>{0, 2}));
}

TEST_F(GridKit, TheDisplayHookSeesThePreviousRowAcrossPagesAndWhileWalking)
{
    // grp repeats in runs of three when sorted by grp then id; the hook leaves out repeats
    SqlPageModel m;
    setUp(m, u" where id <= ?"_s, {12});
    m.setPageSize(5); // runs cross the page boundaries
    m.setSortKeys({{u"grp"_s, false}});
    m.setDisplayHook([](const qv::grid::Row& r, const Column& c) -> std::optional<QString> {
        if (c.field == u"grp"_s && r.hasPrevious() && r.previous(c.field) == r.value(c.field))
            return QString();
        return std::nullopt;
    });
    const int grp = m.columnOf(u"grp"_s);
    QStringList shown;
    for (int row = 0; row < m.rowCount(); ++row)
        shown << m.data(m.index(row, grp)).toString();
    const QStringList expected{u"0"_s, {}, {}, {}, u"1"_s, {}, {}, {}, u"2"_s, {}, {}, {}};
    EXPECT_EQ(shown, expected);
    // read from the last page first: its first row still knows the row before
    SqlPageModel again;
    setUp(again, u" where id <= ?"_s, {12});
    again.setPageSize(5);
    again.setSortKeys({{u"grp"_s, false}});
    again.setDisplayHook([](const qv::grid::Row& r, const Column&) -> std::optional<QString> {
        return r.hasPrevious() ? r.previous(u"id"_s).toString() : u"first"_s;
    });
    EXPECT_EQ(again.data(again.index(10, grp)).toString(), again.value(9, u"id"_s).toString());
    EXPECT_EQ(again.data(again.index(0, grp)).toString(), u"first"_s);
    // the export's walk gives the same rows before
    QStringList walked;
    m.forEachRow([&](const qv::grid::Row& r) {
        walked << m.displayText(r, m.columns().at(grp));
        return true;
    }, 4);
    EXPECT_EQ(walked, expected);
}

// Pages are read after or before a held page by the sort keys, and backwards from the
// end; in every order of reading, nulls and repeated values included, the rows are
// the statement's whole order and each page knows the row before it.
TEST_F(GridKit, PagesReadInAnyOrderGiveTheWholeOrder)
{
    qv::db::run(db(), u"create table s (id INTEGER PRIMARY KEY, a TEXT COLLATE NOCASE, b INTEGER)"_s);
    {
        qv::db::Transaction tr(db());
        for (int i = 1; i <= 97; ++i) // a: few values in either case and nulls; b: runs and nulls
            qv::db::run(db(), u"insert into s values (?, ?, ?)"_s,
                        {i, i % 5 == 0 ? QVariant() : QVariant(i % 2 ? u"x%1"_s.arg(i % 3) : u"X%1"_s.arg(i % 3)),
                         i % 7 == 0 ? QVariant() : QVariant(i % 4)});
        tr.commit();
    }
    const struct {
        QList<SortKey> sort;
        const char* order;
    } sorts[] = {
        {{}, "id"},
        {{{u"a"_s, false}}, "a, id"},
        {{{u"a"_s, true}, {u"b"_s, false}}, "a desc, b, id"},
        {{{u"b"_s, true}, {u"a"_s, true}}, "b desc, a desc, id"},
    };
    const auto readings = std::vector<std::pair<const char*, std::function<std::vector<int>(int)>>>{
        {"down", [](int n) { std::vector<int> v(static_cast<std::size_t>(n)); std::iota(v.begin(), v.end(), 0); return v; }},
        {"up from the end", [](int n) { std::vector<int> v(static_cast<std::size_t>(n)); std::iota(v.rbegin(), v.rend(), 0); return v; }},
        {"jumps", [](int n) {
             std::vector<int> v;
             for (int i = 0; i < n; ++i)
                 v.push_back((i * 37) % n);
             return v;
         }},
    };
    for (const auto& s : sorts) {
        std::vector<int> expected;
        QSqlQuery q = qv::db::run(db(), u"select id from s order by "_s + QLatin1String(s.order));
        while (q.next())
            expected.push_back(q.value(0).toInt());
        for (const auto& [how, order] : readings) {
            SCOPED_TRACE(std::string(s.order) + ", " + how);
            SqlPageModel m;
            m.setColumns({{u"id"_s, u"编号"_s}, {u"a"_s, u"甲"_s}});
            m.setKeyField(u"id"_s);
            m.setPageSize(7);
            m.setPageCache(2); // the neighbours come and go
            m.presetSortKeys(s.sort);
            m.setQuery(db(), u"select id, a, b from s"_s);
            m.setDisplayHook([](const qv::grid::Row& r, const Column& c) -> std::optional<QString> {
                if (c.field != u"a"_s)
                    return std::nullopt;
                return r.hasPrevious() ? r.previous(u"id"_s).toString() : u"-"_s;
            });
            ASSERT_EQ(m.rowCount(), 97);
            for (const int row : order(97)) {
                ASSERT_EQ(m.index(row, 0).data().toInt(), expected[std::size_t(row)]) << "row " << row;
                EXPECT_EQ(m.index(row, 1).data().toString(),
                          row == 0 ? u"-"_s : QString::number(expected[std::size_t(row) - 1])) << "row " << row;
            }
            // the walk of every row, by the keys as well
            std::vector<int> walked;
            m.forEachRow([&](const qv::grid::Row& r) {
                walked.push_back(r.value(u"id"_s).toInt());
                return true;
            }, 10);
            EXPECT_EQ(walked, expected);
        }
    }
}

// A jump to the last row, the page before a held one and the next page of a scroll
// each cost about a page of SQLite's work, wherever they lie in the list; the walk
// over every row costs the same for each batch.
TEST_F(GridKit, APageCostsAboutAPageWhereverItLies)
{
    sqlite3* h = qv::db::rawHandle(db());
    long long ops = 0;
    sqlite3_progress_handler(h, 1, [](void* n) { ++*static_cast<long long*>(n); return 0; }, &ops);
    const auto cost = [&](const std::function<void()>& f) {
        ops = 0;
        f();
        return ops;
    };
    SqlPageModel first;
    setUp(first);
    const long long onePage = cost([&] { first.index(0, 1).data(); });
    const struct {
        const char* what;
        std::function<void(SqlPageModel&)> before;
        int row;
    } cases[] = {
        {"the last row at once", [](SqlPageModel&) {}, 999},
        {"the page above the held last page", [](SqlPageModel& m) { m.index(999, 1).data(); }, 949},
        {"the next page of a scroll through the middle", [](SqlPageModel& m) {
             for (int r = 0; r <= 700; r += 50)
                 m.index(r, 1).data();
         }, 750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SqlPageModel m;
        setUp(m);
        c.before(m);
        const int reads = m.pageReads();
        EXPECT_LT(cost([&] { m.index(c.row, 1).data(); }), 3 * onePage);
        EXPECT_EQ(m.pageReads(), reads + 1);
        EXPECT_EQ(m.index(c.row, 1).data().toInt(), c.row + 1);
    }
    // a walk in batches of 50 costs no more than its pages read one by one
    SqlPageModel m;
    setUp(m);
    const long long walk = cost([&] { m.forEachRow([](const qv::grid::Row&) { return true; }, 50); });
    EXPECT_LT(walk, 20 * 3 * onePage);
    sqlite3_progress_handler(h, 0, nullptr, nullptr);
}

TEST_F(GridKit, FindNextGoesDownTheGridsOrderByAColumnsText)
{
    SqlPageModel m;
    setUp(m);
    m.setSortKeys({{u"id"_s, true}}); // row k holds the name "n" + k in four digits
    EXPECT_EQ(m.findNext(u"name"_s, u"N099"_s, -1), 990);
    EXPECT_EQ(m.findNext(u"name"_s, u"N099"_s, 990), 991);
    EXPECT_EQ(m.findNext(u"name"_s, u"N099"_s, 999), -1);
    EXPECT_EQ(m.findNext(u"name"_s, u"%"_s, -1), -1); // a wildcard is only a character
    EXPECT_EQ(m.findNext(u"nosuch"_s, u"n"_s, -1), -1);

    // Ctrl+F on the grid: the dialog finds the next row from the current one, then from the top
    GridView g(nullptr, "DBGE_list");
    setUp(*g.model());
    g.model()->setSortKeys({{u"id"_s, true}});
    g.show();
    QTest::keyClick(g.view(), Qt::Key_F, Qt::ControlModifier);
    QDialog* find = g.findDialog();
    ASSERT_TRUE(find->isVisible());
    auto* column = qvtest::child<QComboBox>(find, "CB_column");
    column->setCurrentIndex(column->findData(u"name"_s));
    qvtest::child<QLineEdit>(find, "E_text")->setText(u"n0998"_s);
    auto* next = qvtest::child<QPushButton>(find, "BB_next");
    next->click();
    EXPECT_EQ(g.currentRow(), 998);
    next->click(); // none further down: from the top again
    EXPECT_EQ(g.currentRow(), 998);
    qvtest::child<QLineEdit>(find, "E_text")->setText(u"zzz"_s);
    next->click();
    EXPECT_EQ(qvtest::child<QLabel>(find, "L_state")->text(), u"没有找到。"_s);
    EXPECT_EQ(g.currentRow(), 998);
}

TEST_F(GridKit, TheFooterShowsAFixedLabelBesideTheSums)
{
    GridView g(nullptr, "DBGE_list");
    setUp(*g.model(), u" where id <= ?"_s, {4});
    g.setFooterLabel(u"name"_s, u"合计"_s);
    g.setFooterFields({u"amount"_s});
    EXPECT_EQ(g.footerText(u"name"_s), u"合计"_s);
    EXPECT_EQ(g.footerText(u"amount"_s), u"5.00"_s);
}

// A total is never cut on the left: the footer widens a column its total does not
// fit, also after a saved narrower layout; a column the user narrows after that shows
// the leading digits and "…". Nothing of a total is drawn under the column on its left.
TEST_F(GridKit, AFooterTotalShowsItsLeadingDigitsAtEveryWidth)
{
    QList<Column> cols = columns();
    cols.last().width = 40; // 金额, far too narrow for its total
    qv::IniFile narrow(path(u"layout.ini"_s));
    ASSERT_TRUE(narrow.writeString(u"Sec"_s, u"amount"_s, u"4,30,1"_s));
    const struct {
        const char* what;
        std::function<void(GridView&)> then;
        bool whole; // the whole total shown, else its leading part and "…"
    } cases[] = {
        {"as the list opens", [](GridView&) {}, true},
        {"after a saved narrower layout", [&narrow](GridView& g) { g.restoreLayout(narrow, u"Sec"_s); }, true},
        {"narrowed by the user afterwards", [](GridView& g) { g.view()->horizontalHeader()->resizeSection(4, 50); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridView g(nullptr, "DBGE_list");
        g.model()->setColumns(cols);
        g.model()->setKeyField(u"id"_s);
        g.applyColumns();
        bool layoutEdited = false;
        QObject::connect(&g, &GridView::layoutEdited, [&layoutEdited] { layoutEdited = true; });
        g.model()->setQuery(db(), u"select id, name, grp, amount * 6 as amount from t"_s);
        g.setFooterFields({u"amount"_s});
        g.resize(1280, 400);
        g.show();
        c.then(g);
        QCoreApplication::processEvents();
        const QString total = g.footerText(u"amount"_s);
        ASSERT_EQ(total, u"1501500.00"_s);
        auto* footer = static_cast<qv::grid::FooterStrip*>(qvtest::child<QWidget>(&g, "DBGE_list_footer"));
        const QString shown = footer->shownText(4);
        if (c.whole) {
            EXPECT_EQ(shown, total);
            EXPECT_GE(g.view()->columnWidth(4), footer->fontMetrics().horizontalAdvance(total));
            EXPECT_FALSE(layoutEdited) << "a widening for a total is no layout edit of the user";
        } else {
            EXPECT_TRUE(shown.endsWith(u"…"_s)) << shown.toStdString();
            EXPECT_TRUE(total.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_GE(shown.size(), 3) << "the leading digits are shown";
        }
        // the footer's ink under the column to the left of the total's: none
        QImage img(footer->size(), QImage::Format_RGB32);
        footer->render(&img);
        const QHeaderView* h = g.view()->horizontalHeader();
        const int x0 = g.view()->viewport()->x() + g.view()->x();
        const int leftEnd = x0 + h->sectionViewportPosition(4);
        const QRgb ground = img.pixel(leftEnd - 2, 1);
        int ink = 0;
        for (int x = std::max(0, x0 + h->sectionViewportPosition(3)); x < leftEnd; ++x)
            for (int y = 0; y < img.height(); ++y)
                ink += img.pixel(x, y) != ground;
        EXPECT_EQ(ink, 0) << "the total runs into the column on its left";
    }
}

TEST(GridSortText, ReadsAndWritesTheStoredForm)
{
    struct Case {
        QString text;
        QList<SortKey> keys;
    };
    const Case cases[] = {
        {u""_s, {}},
        {u"CustomName"_s, {{u"CustomName"_s, false}}},
        {u"CustomName DESC"_s, {{u"CustomName"_s, true}}},
        {u"CustomName DESC,curDate"_s, {{u"CustomName"_s, true}, {u"curDate"_s, false}}},
        {u" a  desc , b DESC"_s, {{u"a"_s, true}, {u"b"_s, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::grid::parseSortText(c.text), c.keys) << c.text.toStdString();
    EXPECT_EQ(qv::grid::sortText({{u"a"_s, true}, {u"b"_s, false}}), u"a DESC,b"_s);
}


// With the count in the background the first page shows at once; the counted rows
// come in behind it without a reset, so the current row and the selection stay.
TEST_F(GridKit, ABackgroundCountShowsTheFirstPageThenAddsTheCountedRows)
{
    GridView g(nullptr, "DBGE_list");
    SqlPageModel& m = *g.model();
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setCountInBackground(true);
    QSignalSpy known(&m, &SqlPageModel::rowCountKnown);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    setUp(m);
    EXPECT_FALSE(m.isCountKnown());
    EXPECT_EQ(m.rowCount(), 50);   // the first page, read in setQuery
    EXPECT_EQ(m.pageReads(), 1);
    EXPECT_EQ(m.value(0, u"id"_s).toInt(), 1);
    g.setCurrentRow(3);
    const int resetsBefore = int(resets.size());
    ASSERT_TRUE(known.wait(60000));
    EXPECT_TRUE(m.isCountKnown());
    EXPECT_EQ(known.size(), 1);
    EXPECT_EQ(known.first().first().toInt(), 1000);
    EXPECT_EQ(m.rowCount(), 1000);
    EXPECT_EQ(resets.size(), resetsBefore);
    EXPECT_EQ(g.currentRow(), 3);
    EXPECT_EQ(g.selectedRows(), QList<int>{3});
    EXPECT_EQ(m.value(999, u"id"_s).toInt(), 1000);
}

TEST_F(GridKit, AStatementThatFitsTheFirstPageIsCountedByIt)
{
    SqlPageModel m;
    m.setCountInBackground(true);
    QSignalSpy known(&m, &SqlPageModel::rowCountKnown);
    for (const int last : {0, 7, 49}) {
        known.clear();
        setUp(m, u" where id <= ?"_s, {last});
        EXPECT_TRUE(m.isCountKnown()) << last;
        EXPECT_EQ(m.rowCount(), last);
        ASSERT_EQ(known.size(), 1) << last; // within setQuery
        EXPECT_EQ(known.first().first().toInt(), last);
    }
}

// Whatever needs every row waits for a count still running: select all, a row past
// the first page made current.
TEST_F(GridKit, WorkOnEveryRowWaitsForTheCount)
{
    struct Case {
        const char* what;
        std::function<void(GridView&)> act;
        std::function<void(const GridView&)> check;
    };
    const Case cases[] = {
        {"select all", [](GridView& g) { g.selectAllRows(); },
         [](const GridView& g) { EXPECT_EQ(g.selectedRows().size(), 1000); }},
        {"row 900 current", [](GridView& g) { g.setCurrentRow(900); },
         [](const GridView& g) { EXPECT_EQ(g.currentRow(), 900); }},
    };
    for (const Case& c : cases) {
        GridView g(nullptr, "DBGE_list");
        g.model()->setCountInBackground(true);
        setUp(*g.model());
        ASSERT_FALSE(g.model()->isCountKnown()) << c.what;
        c.act(g);
        EXPECT_TRUE(g.model()->isCountKnown()) << c.what;
        EXPECT_EQ(g.model()->rowCount(), 1000) << c.what;
        c.check(g);
    }
}

// A count overtaken by another statement, or by the model going away, never lands.
TEST_F(GridKit, ACountOvertakenByAnotherStatementNeverLands)
{
    SqlPageModel m;
    m.setCountInBackground(true);
    QSignalSpy known(&m, &SqlPageModel::rowCountKnown);
    setUp(m);
    setUp(m, u" where grp = ?"_s, {1});
    ASSERT_TRUE(known.wait(60000));
    // the first count's worker was stopped and joined before the second one started:
    // a report of it was queued before the second's, which has been served
    QCoreApplication::processEvents();
    ASSERT_EQ(known.size(), 1);
    EXPECT_EQ(known.first().first().toInt(), 334);
    EXPECT_EQ(m.rowCount(), 334);

    for (int i = 0; i < 5; ++i) { // made and dropped while counting
        auto* gone = new SqlPageModel;
        gone->setCountInBackground(true);
        setUp(*gone);
        delete gone;
    }
    // the workers were joined as their models went; what they may have queued goes
    // with the model
    qvtest::pumpEvents();
}

// A row that changed is read again alone: its values and style change, no page is
// read, and a row gone from the statement says so.
TEST_F(GridKit, ARowIsReadAgainAloneAfterItChanged)
{
    SqlPageModel m;
    setUp(m);
    m.setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        s.bold = r.value(u"grp"_s).toInt() == 0;
        return s;
    });
    const QModelIndex cell = m.index(2, 2); // id 3, grp 0
    EXPECT_TRUE(m.data(cell, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m.value(49, u"id"_s).toInt(), 50);
    EXPECT_EQ(m.value(50, u"id"_s).toInt(), 51); // the second page, with row 49 as its row before
    const int reads = m.pageReads();
    qv::db::run(db(), u"update t set grp = 7, name = 'changed' where id in (3, 50)"_s);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    for (const int row : {2, 49})
        ASSERT_TRUE(m.refreshRow(row)) << row;
    EXPECT_EQ(m.pageReads(), reads);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(m.data(cell, Qt::DisplayRole).toString(), u"changed"_s);
    EXPECT_FALSE(m.data(cell, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m.value(49, u"name"_s).toString(), u"changed"_s);

    qv::db::run(db(), u"delete from t where id = 4"_s);
    EXPECT_FALSE(m.refreshRow(3));
    EXPECT_FALSE(m.refreshRow(1000)); // past the end
}

TEST_F(GridKit, DeleteCurrentRowAsksDeletesReloadsAndKeepsThePlace)
{
    GridView g(nullptr, "DBGE_list");
    setUp(*g.model(), u" where id <= ?"_s, {3});
    auto reload = [&] { g.model()->reload(); };
    auto del = [](const QVariant& id) { qv::db::run(db(), u"delete from t where id = ?"_s, {id}); };
    g.setCurrentRow(2);
    const QVariant last = g.model()->value(2, u"id"_s);

    // No: nothing deleted
    boxes->answer(qv::MbResult::No);
    EXPECT_FALSE(qv::grid::deleteCurrentRow(g, nullptr, u"id"_s, lcDb, del, reload));
    EXPECT_EQ(g.model()->rowCount(), 3);
    EXPECT_EQ(boxes->texts().last(), u"确定要删除所选记录吗？"_s);

    // a failed delete is reported and leaves the list as it was
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    EXPECT_FALSE(qv::grid::deleteCurrentRow(
        g, nullptr, u"id"_s, lcDb, [](const QVariant&) { throw qv::db::DbError(u"database is locked"_s); }, reload));
    EXPECT_TRUE(boxes->texts().last().startsWith(u"无法删除。"_s)) << boxes->texts().last().toStdString();
    EXPECT_EQ(g.model()->rowCount(), 3);

    // the last row deleted: the new last row is current
    boxes->answer(qv::MbResult::Yes);
    EXPECT_TRUE(qv::grid::deleteCurrentRow(g, nullptr, u"id"_s, lcDb, del, reload));
    EXPECT_EQ(g.model()->rowCount(), 2);
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from t where id = ?"_s, {last}).toInt(), 0);
    EXPECT_EQ(g.currentRow(), 1);

    // no current row: no question
    const qsizetype asked = boxes->texts().size();
    g.model()->setQuery(db(), u"select id, name, grp, amount from t where id < 0"_s, {});
    EXPECT_FALSE(qv::grid::deleteCurrentRow(g, nullptr, u"id"_s, lcDb, del, reload));
    EXPECT_EQ(boxes->texts().size(), asked);
}

TEST(GridHooks, ShortDateTextOfStoredValues)
{
    const struct {
        QVariant stored;
        QString shown;
    } cases[] = {
        {QVariant(), QString()},
        {QVariant(u""_s), QString()},
        {QVariant(u"2026-01-05 13:04:00"_s), u"2026-1-5"_s},
        {QVariant(QDateTime(QDate(2026, 12, 14), QTime(0, 0))), u"2026-12-14"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::grid::shortDateText(c.stored), c.shown) << c.stored.toString().toStdString();
}

} // namespace
