#pragma once
// The shipped reports and forms filled with the longest values their fields hold, and
// a paint device that records where each run of text is drawn, at what size: what a
// print of such values must keep inside each text's box.
#include "PdfText.h"
#include "PrintRender.h"

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QRectF>
#include <QString>

#include <QSqlDatabase>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace qvtest {

// The largest amount a sale holds, a 245-character company name, a 248-character
// address ending "188号", 17 mobile numbers, a 40-digit goods number.
inline constexpr double kLargestAmount = 987654321098.76;
QString longCompanyName();
QString longAddress();
QString mobileList();
QString longGoodsNo();

// The data a report template names, each field at the longest value of its kind
// (amounts, dates, numbers, phone lists, names and addresses), three rows of each
// data set; the variables too (the amount in capitals of the largest sale).
qv::print::ReportData longestReportData(const qv::print::PrintTemplate& tmpl);
// A form's fields at the longest values they are filled with.
qv::print::FormValues longestFormValues(const qv::print::PrintTemplate& form);

// ---- every column at its declared length ----

// The script of a shop's texts: Chinese, or Latin letters (a foreign customer's
// address with its house numbers).
enum class Script { Chinese, Latin };

// Inserts one row into a table of the program's database: the columns in fixed as
// given, every other text column at its declared length (qv_ColumnSize) with a value
// of its kind (a list of phone numbers; a number or code of digits; an address ending
// in its house number; a name or a note), every number column 987654321098.76 and
// every date 2026-12-31 23:59:59; integer columns not given stay empty.
void insertLongestRow(const QSqlDatabase& db, const QString& table, const QVariantMap& fixed, Script script);

// Whether a column of that name holds figures that are printed whole: a number, an
// amount or a date (by its type in any table), or a number or code of digits (a goods
// or document number, a bar code, a post code).
bool isFigureColumn(const QSqlDatabase& db, const QString& column);

// A run of text as drawn: its box (mm from the sheet's top left), its text and font.
struct DrawnRun {
    QRectF box;
    QString text;
    QFont font;
};

// A paint device of a large sheet at 600 dpi recording every run of text drawn on it.
class TextRecorder : public QPaintDevice {
public:
    TextRecorder();
    ~TextRecorder() override;
    QPaintEngine* paintEngine() const override;
    QList<DrawnRun> runs() const;
    void clear();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

// What is wrong with a page as painted (empty when right): every run inside the box
// of a text of the page whose words it holds, none under 6 pt, every text printed whole
// or cut with "…" after a beginning of it that does not end inside a number, and a
// figure always whole.
// figure, when given, says which texts are figures as well.
QString fittedTextProblems(const qv::print::Rendered& doc, int page, const QList<DrawnRun>& runs,
                           const std::function<bool(const qv::print::DrawItem&)>& figure = {});

// What is wrong with a print job of the laid-out report (empty when right), read back
// from the job: its pages are the report's, every word lies inside the box of a text of
// its page that holds it, none is under 6 pt high, and each figure (isFigure,
// endsInFigure, or figure when given) is whole, read in its box line by line.
QString printedJobProblems(const qv::print::Rendered& doc, const PdfText& pdf,
                           const std::function<bool(const qv::print::DrawItem&)>& figure = {});

// The texts of a page whose boxes overlap another text's box: a text drawn inside its
// own box is then drawn over the other's.
QString overlappingTexts(const qv::print::Rendered& doc, int page);

} // namespace qvtest
