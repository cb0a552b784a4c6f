#pragma once
// The shipped reports and forms filled with the longest values their fields hold, and
// a paint device that records where each run of text is drawn, at what size: what a
// print of such values must keep inside each text's box.
#include "PrintRender.h"

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QRectF>
#include <QString>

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
QString fittedTextProblems(const qv::print::Rendered& doc, int page, const QList<DrawnRun>& runs);

} // namespace qvtest
