// A printed list is the list whole, as a spreadsheet program prints a sheet wider than
// the paper: every value of every row and every total whole and once, with room
// between them, at a readable size, the columns that do not fit across one page on
// further pages across, each starting again with the row's first column.
#include "Db.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "PdfText.h"
#include "PrintFit.h"
#include "PrivateCups.h"
#include "TestKit.h"
#include "WorkSteps.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QPdfWriter>
#include <QTest>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QDialogButtonBox>
#include <QPageSetupDialog>
#include <QToolButton>
#include <iostream>

#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// The kinds of the columns after the first (a customer number): they cycle.
enum class WideKind { Money, Mobile, DateTime, Name };

// A list of columns columns and rows rows, each value unique: the first column a
// customer number, then money (nine to twelve digits, summed in the footer), mobile
// numbers, dates with times, long company names, and one note far longer than a
// column may grow (the fourth column, in lists of more than five).
class WideListPrint : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openFile(u"w"_s, path(u"w.db"_s), true, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        grid.reset();
        QSqlDatabase::database(u"w"_s, false).close();
        QSqlDatabase::removeDatabase(u"w"_s);
        ProgramFolderTest::TearDown();
    }
    static QSqlDatabase db() { return QSqlDatabase::database(u"w"_s, false); }

    static bool isNote(int columns, int c) { return columns > 5 && c == 3; }
    // In lists of 20 columns and more: a mobile column holding 17 numbers, and an address
    // in Latin letters with house numbers, each far wider than a column of a page.
    static bool isNumberList(int columns, int c) { return columns >= 20 && c == 6; }
    static bool isLatinAddress(int columns, int c) { return columns >= 20 && c == 8; }
    static QString numberListOf(int r)
    {
        QStringList numbers;
        for (int k = 1; k <= 17; ++k)
            numbers.append(u"139%1%2"_s.arg(r, 4, 10, QChar(u'0')).arg(k, 4, 10, QChar(u'0')));
        return numbers.join(u',');
    }
    static QString latinAddressOf(int r)
    {
        const QString end = u"Road 510700 Room 120"_s;
        QString a = u"Unit-%1, Lane 188, Huaqiang North Road, Futian District, Shenzhen, Guangdong 518031, "_s.arg(r);
        for (int i = 1; a.size() + end.size() < 250; ++i)
            a += u"Building %1 "_s.arg(i);
        return a.left(250 - end.size() - 1).trimmed() + u' ' + end;
    }
    // The beginning of a long cell's first printed word, its row's alone.
    static QString beginningOf(int columns, int r, int c)
    {
        if (isNumberList(columns, c))
            return numberListOf(r).section(u',', 0, 0) + u',';
        if (isLatinAddress(columns, c))
            return u"Unit-%1,"_s.arg(r);
        return u"第%1行的"_s.arg(r);
    }
    static bool isLong(int columns, int c)
    {
        return isNote(columns, c) || isNumberList(columns, c) || isLatinAddress(columns, c);
    }
    static WideKind kindOf(int c) { return WideKind((c - 1) % 4); }
    static QString noteOf(int r)
    {
        return u"第%1行的备注：客户要求送货前一天电话联系，下午三点以后在家，周末不送，"_s.arg(r) +
               u"地址在小区东门进去第二栋楼"_s;
    }
    // The stored value of row r, column c.
    static QVariant valueOf(int columns, int r, int c)
    {
        if (c == 0)
            return u"M%1"_s.arg(r + 1, 6, 10, QChar(u'0'));
        if (isNote(columns, c))
            return noteOf(r);
        if (isNumberList(columns, c))
            return numberListOf(r);
        if (isLatinAddress(columns, c))
            return latinAddressOf(r);
        switch (kindOf(c)) {
        case WideKind::Money: {
            const double base = 123456789.0 + c * 10000000.0 + r * 1013.0 + 0.25 * (r % 4);
            return c % 8 == 1 ? base * 1000.0 : base; // nine digits, or twelve
        }
        case WideKind::Mobile:
            return u"13%1"_s.arg(100000000 + c * 1000 + r);
        case WideKind::DateTime: {
            const int s = c * 1000 + r;
            return u"2025-06-%1 %2:%3:%4"_s.arg(r % 28 + 1, 2, 10, QChar(u'0'))
                .arg(s / 3600, 2, 10, QChar(u'0'))
                .arg(s / 60 % 60, 2, 10, QChar(u'0'))
                .arg(s % 60, 2, 10, QChar(u'0'));
        }
        case WideKind::Name:
            return u"深圳市华强北%1电子科技有限公司"_s.arg(c * 1000 + r);
        }
        return {};
    }
    static QString captionOf(int columns, int c)
    {
        if (c == 0)
            return u"客户编号"_s;
        if (isNote(columns, c))
            return u"备注"_s;
        if (isLatinAddress(columns, c))
            return u"地址"_s + QString::number(c);
        static const QStringList names{u"储值余额"_s, u"手机号码"_s, u"消费日期"_s, u"单位名称"_s};
        return names.at(int(kindOf(c))) + QString::number(c);
    }

    // Fills the table and shows it in a grid with its footer: the money columns'
    // sums and "合计" under the first column.
    void showList(int columns, int rows)
    {
        QStringList fields{u"id INTEGER PRIMARY KEY"_s}, select{u"id"_s};
        QList<qv::grid::Column> shown;
        QStringList sums;
        for (int c = 0; c < columns; ++c) {
            const QString f = u"c%1"_s.arg(c);
            const bool money = c > 0 && !isLong(columns, c) && kindOf(c) == WideKind::Money;
            fields.append(f + (money ? u" REAL"_s : u" TEXT"_s));
            select.append(f);
            qv::grid::Column col{f, captionOf(columns, c)};
            col.width = 40; // the grid's widths do not limit the printed columns
            if (money) {
                col.decimals = 2;
                col.align = Qt::AlignRight | Qt::AlignVCenter;
                sums.append(f);
            }
            shown.append(col);
        }
        qv::db::run(db(), u"drop table if exists wide"_s);
        qv::db::run(db(), u"create table wide ("_s + fields.join(u", "_s) + u")"_s);
        const QStringList marks(columns + 1, u"?"_s);
        for (int r = 0; r < rows; ++r) {
            QVariantList values{r + 1};
            for (int c = 0; c < columns; ++c)
                values.append(valueOf(columns, r, c));
            qv::db::run(db(), u"insert into wide values ("_s + marks.join(u", "_s) + u")"_s, values);
        }
        grid = std::make_unique<qv::grid::GridView>(nullptr, "DBGE_wide");
        grid->model()->setColumns(shown);
        grid->model()->setKeyField(u"id"_s);
        grid->setFooterFields(sums);
        grid->setFooterLabel(u"c0"_s, u"合计"_s);
        grid->model()->setQuery(db(), u"select "_s + select.join(u", "_s) + u" from wide order by id"_s);
        grid->applyColumns();
        grid->model()->reload();
    }

    // What is wrong with the printed list (empty when right): every value of every
    // row, every total and every column title whole, with room on either side, once
    // (the titles once on each page down; the first column's, on each page across),
    // the long texts (a note, 17 mobile numbers, an address in Latin letters) whole over
    // the lines of their rows, no word under 7 pt high, every page with
    // the title and "第 m-n 页" in order (m down, n across) and every word on its
    // page. pagesDown: as printRows counted them.
    QString listProblem(const qvtest::PdfText& pdf, int columns, int rows, int pagesDown, const QString& title)
    {
        QStringList problems;
        if (pdf.pages.isEmpty() || pagesDown <= 0 || pdf.pages.size() % pagesDown != 0)
            return u"%1 sheets for %2 pages down"_s.arg(pdf.pages.size()).arg(pagesDown);
        const int across = int(pdf.pages.size()) / pagesDown;
        // every line of every page, words joined by one space, each line set off by spaces
        QString text = u" "_s;
        for (int page = 0; page < pdf.pages.size(); ++page) {
            const QStringList lines = pdf.lines(page);
            text += lines.join(u" \n "_s) + u" \n "_s;
            // the page's place, in order: down, then across
            const int m = page / across + 1, n = page % across + 1;
            const QString place = across > 1 ? u"第 %1-%2 页"_s.arg(m).arg(n) : u"第 %1 页"_s.arg(m);
            if (!lines.contains(place))
                problems.append(u"page %1 does not say %2 (last line: %3)"_s.arg(page + 1).arg(place, lines.value(lines.size() - 1)));
            if (!lines.contains(title))
                problems.append(u"page %1 has no title"_s.arg(page + 1));
        }
        const auto count = [&](const QString& value) { return int(text.count(u' ' + value + u' ')); };
        const auto expect = [&](const QString& what, int times) {
            if (const int found = count(what); found != times && problems.size() < 40)
                problems.append(u"\"%1\" %2 times, not %3"_s.arg(what).arg(found).arg(times));
        };
        for (int c = 0; c < columns; ++c) {
            const QString field = u"c%1"_s.arg(c);
            // the first column on every page across
            const int times = c == 0 ? across : 1;
            expect(captionOf(columns, c), pagesDown * times);
            if (!grid->footerText(field).isEmpty())
                expect(grid->footerText(field), times);
            for (int r = 0; r < rows; ++r) {
                const QVariant v = valueOf(columns, r, c);
                if (isLong(columns, c)) {
                    // over lines in its row, every character once and in order
                    const QString head = beginningOf(columns, r, c);
                    int found = 0;
                    QString read;
                    for (const qvtest::PdfWord& w : pdf.words)
                        if (w.text.startsWith(head)) {
                            ++found;
                            read = cellText(pdf, w, v.toString());
                        }
                    if (found != 1)
                        problems.append(u"%1 of row %2 begins %3 times"_s.arg(captionOf(columns, c)).arg(r + 1).arg(found));
                    else if (read != v.toString().remove(u' '))
                        problems.append(u"%1 of row %2 printed as \"%3\""_s.arg(captionOf(columns, c)).arg(r + 1).arg(read));
                    continue;
                }
                expect(v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2) : v.toString(), times);
            }
        }
        // 7 pt: a word's box is at least that high
        constexpr double minHeight = 7 * 25.4 / 72;
        int small = 0;
        for (const qvtest::PdfWord& w : pdf.words) {
            if (w.box.height() < minHeight && small++ < 5)
                problems.append(u"\"%1\" %2 mm high"_s.arg(w.text).arg(w.box.height(), 0, 'f', 2));
            const QSizeF paper = pdf.pages.at(w.page);
            if (!QRectF(QPointF(0, 0), paper).adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.box))
                problems.append(w.text + u" off the paper"_s);
        }
        return problems.join(u"\n"_s);
    }

    // The text of a cell printed over lines, read from its first word: each line's
    // words from the cell's left edge rightwards, each close to the one before (the
    // next column's words are further off), the lines one below the other at the same
    // left edge; read while what was read begins want (spaces left out).
    static QString cellText(const qvtest::PdfText& pdf, const qvtest::PdfWord& first, const QString& want)
    {
        const QString goal = QString(want).remove(u' ');
        const double left = first.box.left(), height = first.box.height();
        double top = first.box.top();
        QString read;
        while (true) {
            QList<qvtest::PdfWord> line;
            for (const qvtest::PdfWord& w : pdf.words)
                if (w.page == first.page && qAbs(w.box.top() - top) < 0.3 && w.box.left() > left - 0.3)
                    line.append(w);
            std::sort(line.begin(), line.end(),
                      [](const qvtest::PdfWord& a, const qvtest::PdfWord& b) { return a.box.left() < b.box.left(); });
            QString text;
            double right = left;
            for (const qvtest::PdfWord& w : line) {
                if (!text.isEmpty() && w.box.left() - right > 1.5)
                    break;
                text += w.text;
                right = w.box.right();
            }
            if (text.isEmpty() || !goal.startsWith(read + text))
                break;
            read += text;
            if (read == goal)
                break;
            double next = -1;
            for (const qvtest::PdfWord& w : pdf.words)
                if (w.page == first.page && qAbs(w.box.left() - left) < 0.3 && w.box.top() > top + 0.3 &&
                    w.box.top() < top + 2 * height && (next < 0 || w.box.top() < next))
                    next = w.box.top();
            if (next < 0)
                break;
            top = next;
        }
        return read;
    }

    std::unique_ptr<qv::grid::GridView> grid;
    // The list printed on the office printer: eight columns (portrait), two pages
    // across and three down on its A4 paper.
    static constexpr int kOfficeColumns = 8;
    static constexpr int kOfficeRows = 60;
    // The widest list, the customer list with every column shown, printed on the
    // office printer: a few rows, each with its long cells.
    static constexpr int kWidestColumns = 55;
    static constexpr int kWidestRows = 6;
};

// Lists of 5, 20 and 55 columns into a PDF file on A4 and A5, portrait and landscape,
// into the file the caller names and from the print preview.
TEST_F(WideListPrint, EveryValueAndEveryTotalIsPrintedWholeOnceAtAReadableSize)
{
    enum class Way { Pages, File, Preview };
    const struct {
        const char* name;
        int columns, rows;
        Way way;
        QPageSize::PageSizeId paper;
        QPageLayout::Orientation orientation;
    } cases[] = {
        {"5 columns, A4 portrait", 5, 60, Way::Pages, QPageSize::A4, QPageLayout::Portrait},
        {"5 columns, A5 portrait", 5, 60, Way::Pages, QPageSize::A5, QPageLayout::Portrait},
        {"20 columns, A4 landscape", 20, 60, Way::Pages, QPageSize::A4, QPageLayout::Landscape},
        {"20 columns, A5 portrait", 20, 60, Way::Pages, QPageSize::A5, QPageLayout::Portrait},
        {"55 columns, A4 landscape", 55, 45, Way::Pages, QPageSize::A4, QPageLayout::Landscape},
        {"55 columns, A4 portrait", 55, 45, Way::Pages, QPageSize::A4, QPageLayout::Portrait},
        {"55 columns, A5 landscape", 55, 45, Way::Pages, QPageSize::A5, QPageLayout::Landscape},
        {"55 columns, A5 portrait", 55, 45, Way::Pages, QPageSize::A5, QPageLayout::Portrait},
        {"55 columns into a file", 55, 45, Way::File, QPageSize::A4, QPageLayout::Landscape},
        {"55 columns in the preview", 55, 45, Way::Preview, QPageSize::A4, QPageLayout::Landscape},
    };
    // the m of the last page's "第 m-n 页"
    const auto pagesDownOf = [](const qvtest::PdfText& pdf) {
        static const QRegularExpression place(u"^第 (\\d+)(-\\d+)? 页$"_s);
        const QStringList lines = pdf.lines(int(pdf.pages.size()) - 1);
        return lines.isEmpty() ? 0 : place.match(lines.last()).captured(1).toInt();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showList(c.columns, c.rows);
        const QList<qv::grid::Column> columns = qv::grid::shownColumns(*grid);
        const QStringList footer = qv::grid::footerRow(*grid, columns);
        ASSERT_EQ(grid->footerText(u"c1"_s).size(), 16) << grid->footerText(u"c1"_s).toStdString(); // twelve digits and more
        const QString title = u"客户资料"_s;
        const QString file = path(u"list.pdf"_s);
        int pagesDown = 0;
        qvtest::PdfText pdf;
        if (c.way == Way::Pages) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            printer.setPageSize(QPageSize(c.paper));
            printer.setPageOrientation(c.orientation);
            pagesDown = qv::grid::printRows(*grid->model(), columns, title, printer, {}, footer);
            pdf = qvtest::readPdf(file);
        } else if (c.way == Way::File) {
            ASSERT_TRUE(qv::grid::printToPdf(*grid->model(), columns, title, file, footer));
            pdf = qvtest::readPdf(file);
            pagesDown = pagesDownOf(pdf);
        } else {
            pdf = qvtest::printedPreview([&] { qv::grid::previewGrid(nullptr, *grid, title); }, file);
            pagesDown = pagesDownOf(pdf);
        }
        ASSERT_FALSE(pdf.pages.isEmpty());
        const QString problem = listProblem(pdf, c.columns, c.rows, pagesDown, title);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
}

// A long list's preview is laid out under a progress box over the preview, whose
// "取消" stops the layout and leaves the preview open; turned to the other paper
// orientation, the preview lays the list out again, whole.
TEST_F(WideListPrint, ThePreviewOfALongListIsLaidOutUnderABoxWhoseCancelLeavesThePreviewUsable)
{
    showList(20, 900);
    bool boxSeen = false, open = false;
    int afterCancel = -1, whole = -1;
    QPageLayout turned;
    std::function<void()> watch = [&] {
        QProgressDialog* box = nullptr;
        QPrintPreviewDialog* preview = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->objectName() == QLatin1String(qv::grid::kPreviewProgressName))
                box = qobject_cast<QProgressDialog*>(w);
            if (w->isVisible() && !preview)
                preview = qobject_cast<QPrintPreviewDialog*>(w);
        }
        if (box && !boxSeen) {
            boxSeen = true;
            auto* cancel = box->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
            QTimer::singleShot(0, watch);
            return;
        }
        if (!preview || box || QApplication::activeModalWidget() != preview) {
            QTimer::singleShot(10, watch);
            return;
        }
        // the preview as the layout left it
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(view);
        afterCancel = view->pageCount();
        if (boxSeen) {
            // the other orientation: laid out again under the box, to its end
            const QString portrait = QCoreApplication::translate("QPrintPreviewDialog", "Portrait");
            for (QAction* action : preview->findChildren<QAction*>())
                if (action->text() == portrait)
                    action->trigger();
            whole = view->pageCount();
            turned = preview->printer()->pageLayout();
        }
        open = preview->isVisible();
        preview->reject();
    };
    QTimer::singleShot(0, watch);
    qv::grid::previewGrid(nullptr, *grid, u"客户资料"_s);
    ASSERT_TRUE(boxSeen) << "the preview laid " << afterCancel << " pages out with no box";
    EXPECT_TRUE(open);
    EXPECT_GE(afterCancel, 1);
    // the list whole on the turned paper, as a PDF of it has it
    ASSERT_EQ(turned.orientation(), QPageLayout::Portrait);
    const QString file = path(u"turned.pdf"_s);
    {
        QPdfWriter writer(file);
        writer.setPageLayout(turned);
        writer.setResolution(1200);
        const QList<qv::grid::Column> columns = qv::grid::shownColumns(*grid);
        ASSERT_GT(qv::grid::printRows(*grid->model(), columns, u"客户资料"_s, writer, {},
                                      qv::grid::footerRow(*grid, columns)),
                  0);
    }
    const qvtest::PdfText pdf = qvtest::readPdf(file);
    EXPECT_EQ(whole, pdf.pages.size());
    EXPECT_GT(whole, afterCancel);
}

// The rows measured and the pages drawn by the layouts of printed lists, and the most of
// each between two turns of the UI thread's event loop: the first step after a turn
// posts an event, which marks the next turn as it is served.
struct LayoutTurns {
    static inline int measured = 0, pages = 0;
    static inline int measuredAtTurn = 0, pagesAtTurn = 0;
    static inline int mostMeasured = 0, mostPages = 0;
    static inline bool posted = false;
    static void count(const char* what)
    {
        if (qstrcmp(what, "printRows.measured") == 0)
            ++measured;
        else if (qstrcmp(what, "printRows.page") == 0)
            ++pages;
        if (!posted) {
            posted = true;
            QMetaObject::invokeMethod(qApp, &LayoutTurns::turn, Qt::QueuedConnection);
        }
    }
    static void turn()
    {
        posted = false;
        mostMeasured = qMax(mostMeasured, measured - measuredAtTurn);
        mostPages = qMax(mostPages, pages - pagesAtTurn);
        measuredAtTurn = measured;
        pagesAtTurn = pages;
    }
    LayoutTurns()
    {
        measured = pages = measuredAtTurn = pagesAtTurn = mostMeasured = mostPages = 0;
        posted = false;
        qv::steps::listener = &LayoutTurns::count;
    }
    ~LayoutTurns()
    {
        qv::steps::listener = nullptr;
    }
};

// After its page setup, the preview of 3,000 customers of 55 columns lays the list out
// again on the new paper under the progress box, the preview served all along (at most
// 100 rows measured or 5 pages drawn between two turns of the event loop), and then
// shows every page of the list on that paper. The box's "取消" leaves the preview open
// with the pages laid out so far; the preview closed while the box is up ends the layout
// and the preview.
TEST_F(WideListPrint, AfterItsPageSetupThePreviewOfALongListIsLaidOutAgainWhileItIsServed)
{
    qv::db::run(db(), u"begin"_s);
    showList(55, 3000);
    qv::db::run(db(), u"commit"_s);
    const QString setupText = QCoreApplication::translate("QPrintPreviewDialog", "Page setup");
    // the rounds of page setup: the orientation chosen, then what is done while the box is up
    enum class WhileLaid { Wait, Cancel, ClosePreview };
    const struct {
        const char* name;
        const char* orientation;
        WhileLaid act;
    } rounds[] = {
        {"laid out whole in portrait", "portrait", WhileLaid::Wait},
        {"cancelled in landscape", "landscape", WhileLaid::Cancel},
        {"the preview closed in portrait", "portrait", WhileLaid::ClosePreview},
    };
    int round = -1; // the initial layout's, cancelled at once
    bool boxCancelled = false, setupAsked = false, boxSeen = false, closed = false;
    bool failed = false;
    int whole = -1, afterCancel = -1, wholeBefore = -1, pagesAtClose = -1;
    QPageLayout laidOn;
    const LayoutTurns turns;
    QPointer<QPrintPreviewDialog> shownPreview;
    const QObject watching; // no look is left behind the test
    std::function<void()> watch = [&] {
        QProgressDialog* box = nullptr;
        QPrintPreviewDialog* preview = nullptr;
        QPageSetupDialog* setup = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (w->objectName() == QLatin1String(qv::grid::kPreviewProgressName))
                box = qobject_cast<QProgressDialog*>(w);
            if (!preview)
                preview = qobject_cast<QPrintPreviewDialog*>(w);
            if (!setup)
                setup = qobject_cast<QPageSetupDialog*>(w);
        }
        if (preview)
            shownPreview = preview;
        if (setup) {
            // the user's choice of paper orientation, then OK
            auto* choice = setup->findChild<QRadioButton*>(QString::fromLatin1(rounds[round].orientation));
            auto* buttons = setup->findChild<QDialogButtonBox*>();
            if (choice && buttons)
                QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(6, choice->height() / 2));
            if (!choice || !buttons || !choice->isChecked()) {
                ADD_FAILURE() << rounds[round].orientation << " is not chosen by a click";
                failed = true;
                QTimer::singleShot(10, &watching, watch);
                setup->reject();
                return;
            }
            boxSeen = boxCancelled = false;
            QTimer::singleShot(10, &watching, watch);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return;
        }
        if (box) {
            boxSeen = true;
            const WhileLaid act = round < 0 ? WhileLaid::Cancel : rounds[round].act;
            if (act == WhileLaid::Cancel && !boxCancelled) {
                boxCancelled = true;
                auto* cancel = box->findChild<QPushButton*>();
                ASSERT_TRUE(cancel);
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else if (act == WhileLaid::ClosePreview && shownPreview && !closed) {
                closed = true;
                pagesAtClose = LayoutTurns::pages;
                shownPreview->close();
                return;
            }
            QTimer::singleShot(10, &watching, watch);
            return;
        }
        if (!preview || QApplication::activeModalWidget() != preview) {
            if (!closed)
                QTimer::singleShot(10, &watching, watch);
            return;
        }
        // the preview, served again, as the layout left it
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(view);
        if (round == 0) {
            whole = view->pageCount();
            laidOn = preview->printer()->pageLayout();
        } else if (round == 1) {
            afterCancel = view->pageCount();
            EXPECT_TRUE(boxSeen);
        } else {
            wholeBefore = view->pageCount();
        }
        if (++round >= int(std::size(rounds)) || failed) {
            preview->reject();
            return;
        }
        // 页面设置 on the preview's tool bar
        QToolButton* setupButton = nullptr;
        for (QToolButton* b : preview->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->text() == setupText)
                setupButton = b;
        ASSERT_TRUE(setupButton);
        setupAsked = true;
        QTimer::singleShot(10, &watching, watch);
        QTest::mouseClick(setupButton, Qt::LeftButton);
    };
    QTimer::singleShot(0, &watching, watch);
    qv::grid::previewGrid(nullptr, *grid, u"客户资料"_s);
    const int pagesAfterClose = LayoutTurns::pages - pagesAtClose;
    ASSERT_TRUE(setupAsked);
    EXPECT_TRUE(closed) << "the last round's box did not come";
    // the preview closed: its layout ended at the next turn
    EXPECT_LE(pagesAfterClose, LayoutTurns::mostPages);
    EXPECT_FALSE(shownPreview && shownPreview->isVisible());
    // served all along: the most laid out between two turns of the loop
    EXPECT_GT(LayoutTurns::measured, 3000);
    EXPECT_LE(LayoutTurns::mostMeasured, 100);
    EXPECT_LE(LayoutTurns::mostPages, 5);
    // the list whole on the new paper, as a full layout onto that paper has it: its
    // pages down, each with its pages across
    ASSERT_EQ(laidOn.orientation(), QPageLayout::Portrait);
    const QString file = path(u"portrait.pdf"_s);
    int pagesDown = 0;
    {
        QPdfWriter writer(file);
        writer.setPageLayout(laidOn);
        writer.setResolution(1200);
        const QList<qv::grid::Column> columns = qv::grid::shownColumns(*grid);
        pagesDown = qv::grid::printRows(*grid->model(), columns, u"客户资料"_s, writer, {},
                                        qv::grid::footerRow(*grid, columns), [](int down) { return down == 1; });
    }
    const qvtest::PdfText pdf = qvtest::readPdf(file);
    ASSERT_GT(pagesDown, 1);
    EXPECT_EQ(whole, pagesDown * int(pdf.pages.size()));
    // cancelled: the pages so far, the preview open
    EXPECT_GE(afterCancel, 1);
    EXPECT_LT(afterCancel, whole);
    EXPECT_GE(wholeBefore, 1);
}

// The list's window closed while its preview lays the list out under the box: the box
// and the preview end, the layout stops, and the window with its list is deleted only
// once the preview has returned.
TEST_F(WideListPrint, TheListsWindowClosedUnderThePreviewsBoxIsDeletedOnceThePreviewReturned)
{
    showList(20, 900);
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    grid->setParent(window);
    qv::grid::GridView* list = grid.release();
    const QPointer<QWidget> alive(window);
    window->show();
    bool closed = false;
    int pagesAtClose = -1;
    const LayoutTurns turns;
    const QObject watching;
    std::function<void()> watch = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String(qv::grid::kPreviewProgressName)) {
                closed = true;
                pagesAtClose = LayoutTurns::pages;
                window->close();
                return;
            }
        QTimer::singleShot(10, &watching, watch);
    };
    QTimer::singleShot(0, &watching, watch);
    qv::grid::previewGrid(window, *list, u"客户资料"_s);
    ASSERT_TRUE(closed) << "no box came";
    EXPECT_TRUE(alive) << "deleted under the preview";
    EXPECT_LE(LayoutTurns::pages - pagesAtClose, LayoutTurns::mostPages) << "laid out on after the close";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

// The columns across the pages: each as wide as it needs, the columns that do not fit
// on further pages across in order, each beginning with the first column again.
TEST(PrintedListPagesAcross, TheColumnsThatDoNotFitGoOnPagesAcrossAfterTheFirstColumn)
{
    const struct {
        const char* name;
        QList<int> needs;
        int page;
        QList<int> widths;
        QList<QList<int>> bands;
    } cases[] = {
        {"one page", {100, 300, 200}, 1000, {100, 300, 200}, {{0, 1, 2}}},
        {"filling the page exactly", {100, 300, 600}, 1000, {100, 300, 600}, {{0, 1, 2}}},
        {"two pages across", {100, 500, 300, 200, 400}, 1000, {100, 500, 300, 200, 400}, {{0, 1, 2}, {0, 3, 4}}},
        {"three pages across, in order", {200, 700, 700, 100, 700}, 1000, {200, 700, 700, 100, 700}, {{0, 1}, {0, 2, 3}, {0, 4}}},
        {"a column wider than the page beside the first", {200, 1500, 100}, 1000, {200, 800, 100}, {{0, 1}, {0, 2}}},
        {"a first column wider than half the page: not repeated", {600, 300, 500}, 1000, {600, 300, 500}, {{0, 1}, {2}}},
        {"a first column wider than the page", {1500, 100}, 1000, {1000, 100}, {{0}, {1}}},
        {"one column", {300}, 1000, {300}, {{0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::grid::ListLayout l = qv::grid::listLayout(c.needs, c.page);
        EXPECT_EQ(l.widths, c.widths);
        EXPECT_EQ(l.bands, c.bands);
        for (const QList<int>& band : l.bands) {
            int width = 0;
            for (int i : band)
                width += l.widths.at(i);
            EXPECT_LE(width, c.page);
        }
    }
}

// A cell of a printed list wider than its column, by PrintFit's one rule: a figure
// whole over as many lines as it takes; a text (a list of numbers however separated,
// an address in Latin letters with house numbers) over at most five lines, broken
// between its words and numbers, cut after the fifth with "…" after a whole number;
// and the width a column asks for such a text holds it whole on five lines.
TEST(PrintedListCell, AFigureIsWholeOverLinesATextWrapsBetweenItsNumbersAndIsCutOnlyWithItsMark)
{
    QFont font(u"WenQuanYi Zen Hei"_s);
    font.setPointSizeF(8);
    const QFontMetricsF fm(font);
    const auto numbers = [](const QString& separator) {
        QStringList list;
        for (int k = 1; k <= 17; ++k)
            list.append(u"139%1"_s.arg(k, 8, 10, QChar(u'0')));
        return list.join(separator);
    };
    QString address = u"Unit-7, Lane 188, Huaqiang North Road, Futian District, Shenzhen 518031, "_s;
    for (int i = 1; address.size() < 229; ++i)
        address += u"Building %1 "_s.arg(i);
    address = address.left(229).trimmed() + u" Road 510700 Room 120"_s;
    const double twoNumbers = fm.horizontalAdvance(u"13900000001,13900000002,"_s) + 1;
    const struct {
        const char* name;
        QString text;
        double width;
        bool figure; // whole however many lines it takes
    } cases[] = {
        {"numbers after commas", numbers(u","_s), twoNumbers, false},
        {"numbers after slashes", numbers(u"/"_s), twoNumbers, false},
        {"numbers after spaces", numbers(u" "_s), twoNumbers, false},
        {"numbers after semicolons", numbers(u";"_s), twoNumbers, false},
        {"numbers after 、", numbers(u"、"_s), twoNumbers, false},
        {"an address in Latin letters with house numbers", address, fm.horizontalAdvance(address) / 8, false},
        {"an amount", u"987654321098.76"_s, fm.horizontalAdvance(u"98765432"_s), true},
        {"a goods number of forty digits", u"1234567890123456789012345678901234567890"_s,
         fm.horizontalAdvance(u"1234567890123"_s), true},
        {"a date with its time", u"2026-12-31 23:59:59"_s, fm.horizontalAdvance(u"2026-12-31"_s) + 1, true},
        {"a phone with its extension", u"0755-83345678-8888"_s, fm.horizontalAdvance(u"0755-8334"_s), true},
    };
    // Where the lines end in the text, each following the one before with nothing but
    // spaces between them; -1 when a line is not the text's next part.
    const auto ends = [](const QString& text, QStringList lines) {
        QList<qsizetype> out;
        qsizetype at = 0;
        for (const QString& line : lines) {
            while (at < text.size() && text.at(at) == u' ')
                ++at;
            if (text.mid(at, line.size()) != line)
                return QList<qsizetype>{-1};
            at += line.size();
            out.append(at);
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = qv::print::cellLines(fm, c.text, c.width, 5);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), c.width) << line.toStdString();
        if (c.figure) {
            EXPECT_GT(lines.size(), 1);
            EXPECT_EQ(ends(c.text, lines).constLast(), c.text.size()) << lines.join(u'|').toStdString();
            EXPECT_EQ(qv::print::cellWidth(fm, c.text, 0, c.width, 5, 1e9), fm.horizontalAdvance(c.text));
            continue;
        }
        // cut after the fifth line, with its mark, after a whole number of it; each
        // line ends between two numbers or words
        ASSERT_EQ(lines.size(), 5);
        ASSERT_TRUE(lines.last().endsWith(qv::print::cutMark())) << lines.join(u'|').toStdString();
        QStringList kept = lines;
        kept.last().chop(qv::print::cutMark().size());
        const QList<qsizetype> at = ends(c.text, kept);
        ASSERT_GT(at.first(), 0) << lines.join(u'|').toStdString();
        for (const qsizetype end : at)
            EXPECT_FALSE(c.text.at(end - 1).isDigit() && c.text.at(end).isDigit())
                << "cut inside a number: " << lines.join(u'|').toStdString();
        // the column's width it asks for holds it on five lines, whole
        const double asked = qv::print::cellWidth(fm, c.text, 0, c.width, 5, 1e9);
        const QStringList whole = qv::print::cellLines(fm, c.text, asked, 5);
        EXPECT_LE(whole.size(), 5);
        EXPECT_EQ(ends(c.text, whole).constLast(), c.text.size()) << whole.join(u'|').toStdString();
    }
}

// A list two pages wide and three pages down, printed from its preview on the office
// printer's queue of a private cupsd, whose driver cannot print on 6 mm at each end of
// the paper: the dialog offers the pages down (the m of "第 m-n 页"), and its page range
// and odd pages choose pages down, each printed with all its pages across; every value
// of every row is printed whole and once, inside the printable area.
TEST_F(WideListPrint, ThePageRangeChoosesPagesDownEachWithItsPagesAcross)
{
    qvtest::PrivateCups cups;
    if (const QString why = cups.start(qvtest::PrivateCups::Default::Office); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd with a driver queue, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"WideListPrint.DISABLED_PrintedFromThePreviewOnTheOfficePrinter"_s, &out)) << out.toStdString();
    static const QRegularExpression told(u"print (\\w+) preview (\\d+) offered (\\d+) box \\[([^\\]]*)\\] preview (open|closed)"_s);
    QList<QRegularExpressionMatch> prints;
    for (auto it = told.globalMatch(out); it.hasNext();)
        prints.append(it.next());
    ASSERT_EQ(prints.size(), 3) << out.toStdString();
    ASSERT_TRUE(cups.waitForJobs(3)) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 3);
    const int shown = prints.at(0).captured(2).toInt(), down = prints.at(0).captured(3).toInt();
    ASSERT_EQ(down, 3) << out.toStdString();
    ASSERT_EQ(shown, 2 * down) << "the preview shows every page across";
    for (const QRegularExpressionMatch& m : prints) {
        EXPECT_EQ(m.captured(4).toStdString(), "") << m.captured(1).toStdString();
        EXPECT_EQ(m.captured(5), u"closed"_s) << m.captured(1).toStdString();
    }
    showList(kOfficeColumns, kOfficeRows);
    const qvtest::PdfText all = qvtest::readPdf(jobs.at(0));
    EXPECT_EQ(cups.driverSheetProblem(jobs.at(0), QSizeF(210, 297), shown).toStdString(), "");
    const QString problem = listProblem(all, kOfficeColumns, kOfficeRows, down, u"客户资料"_s);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    for (const qvtest::PdfWord& w : all.words) {
        const QRectF printable(4.2, 6, 210 - 8.4, 297 - 12);
        EXPECT_TRUE(printable.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.box))
            << w.text.toStdString() << " at " << w.box.left() << "," << w.box.top() << " mm on page " << w.page + 1;
    }
    // the pages chosen are the whole list's pages down, each with both its pages across
    const struct {
        int job;
        QList<int> sheets; // of the whole list, from 0
    } chosen[] = {{1, {2, 3, 4, 5}}, {2, {0, 1, 4, 5}}};
    for (const auto& c : chosen) {
        SCOPED_TRACE(prints.at(c.job).captured(1).toStdString());
        const qvtest::PdfText part = qvtest::readPdf(jobs.at(c.job));
        ASSERT_EQ(part.pages.size(), c.sheets.size());
        for (int i = 0; i < c.sheets.size(); ++i)
            EXPECT_EQ(part.pageText(i), all.pageText(c.sheets.at(i))) << "sheet " << i + 1;
    }
}

// The customer list of 55 columns printed from its preview, turned to portrait, on the
// office printer's queue of a private cupsd: its rows hold 17 mobile numbers in one
// cell (over 200 characters) and a 250-character address in Latin letters with house
// numbers, each far wider than a column of the page; in the job every character of
// them is printed once and in order over the lines of its row, and every other value
// and total whole and once, inside the driver's printable area.
TEST_F(WideListPrint, TheWidestListOnTheOfficePrinterHoldsEveryCharacterOfItsLongCellsOnce)
{
    qvtest::PrivateCups cups;
    if (const QString why = cups.start(qvtest::PrivateCups::Default::Office); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd with a driver queue, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"WideListPrint.DISABLED_TheWidestListOnTheOfficePrinter"_s, &out)) << out.toStdString();
    const QRegularExpressionMatch told =
        QRegularExpression(u"widest preview (\\d+) box \\[([^\\]]*)\\] preview (open|closed)"_s).match(out);
    ASSERT_TRUE(told.hasMatch()) << out.toStdString();
    EXPECT_EQ(told.captured(2).toStdString(), "");
    EXPECT_EQ(told.captured(3), u"closed"_s);
    ASSERT_TRUE(cups.waitForJobs(1)) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1);
    const int sheets = told.captured(1).toInt();
    EXPECT_EQ(cups.driverSheetProblem(jobs.at(0), QSizeF(210, 297), sheets).toStdString(), "");
    showList(kWidestColumns, kWidestRows);
    const qvtest::PdfText pdf = qvtest::readPdf(jobs.at(0));
    ASSERT_EQ(pdf.pages.size(), sheets);
    static const QRegularExpression place(u"^第 (\\d+)(-\\d+)? 页$"_s);
    const QStringList last = pdf.lines(int(pdf.pages.size()) - 1);
    const int down = last.isEmpty() ? 0 : place.match(last.last()).captured(1).toInt();
    const QString problem = listProblem(pdf, kWidestColumns, kWidestRows, down, u"客户资料"_s);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    for (const qvtest::PdfWord& w : pdf.words) {
        const QRectF printable(4.2, 6, 210 - 8.4, 297 - 12);
        EXPECT_TRUE(printable.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.box))
            << w.text.toStdString() << " at " << w.box.left() << "," << w.box.top() << " mm on page " << w.page + 1;
    }
}

// Run by the test above in a process of its own, with CUPS_SERVER set: the list turned
// to portrait in the preview and printed whole on the default queue.
TEST_F(WideListPrint, DISABLED_TheWidestListOnTheOfficePrinter)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvoffice"_s);
    showList(kWidestColumns, kWidestRows);
    boxes->expectAny();
    bool open = false;
    int shown = 0;
    qvtest::whenPreviewShown([&](QPrintPreviewDialog* preview) {
        const QString portrait = QCoreApplication::translate("QPrintPreviewDialog", "Portrait");
        for (QAction* action : preview->findChildren<QAction*>())
            if (action->text() == portrait)
                action->trigger();
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(view);
        shown = view->pageCount();
        open = qvtest::printFromPreview(preview);
    });
    qv::grid::previewGrid(nullptr, *grid, u"客户资料"_s);
    std::cout << "widest preview " << shown << " box [" << boxes->texts().join(u'|').toStdString() << "] preview "
              << (open ? "open" : "closed") << std::endl;
}

// Run by the test above in a process of its own, with CUPS_SERVER set: the list
// printed whole, pages 2 to 3, odd pages.
TEST_F(WideListPrint, DISABLED_PrintedFromThePreviewOnTheOfficePrinter)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvoffice"_s);
    showList(kOfficeColumns, kOfficeRows);
    boxes->expectAny();
    const struct {
        const char* name;
        int from, to; // 0: all pages
        bool odd;
    } prints[] = {{"all", 0, 0, false}, {"range", 2, 3, false}, {"odd", 0, 0, true}};
    for (const auto& pr : prints) {
        boxes->clear();
        bool open = false;
        int shown = 0, offered = 0;
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(preview);
            auto* view = preview->findChild<QPrintPreviewWidget*>();
            ASSERT_TRUE(view);
            shown = view->pageCount();
            open = qvtest::printFromPreview(preview, [&](QPrintDialog* dialog) {
                auto* to = qvtest::child<QSpinBox>(dialog, "to");
                offered = to->maximum();
                if (pr.from > 0) {
                    qvtest::child<QRadioButton>(dialog, "printRange")->setChecked(true);
                    to->setValue(pr.to);
                    qvtest::child<QSpinBox>(dialog, "from")->setValue(pr.from);
                }
                if (pr.odd)
                    qvtest::child<QComboBox>(dialog, "pageSetCombo")->setCurrentIndex(1);
            });
        });
        qv::grid::previewGrid(nullptr, *grid, u"客户资料"_s);
        std::cout << "print " << pr.name << " preview " << shown << " offered " << offered << " box ["
                  << boxes->texts().join(u'|').toStdString() << "] preview " << (open ? "open" : "closed") << std::endl;
    }
}

} // namespace
