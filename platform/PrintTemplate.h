#pragma once
// Report templates: our own XML, one file per report (BuyBill.rmf, SaleBill.rmf ...).
// A template holds the page, the bands in print order and the objects placed on
// them; it is data only (no scripts, no references to other files). The format
// is described element by element in platform/README.md.
#include <QList>
#include <QMap>
#include <QString>
#include <stdexcept>
#include <vector>

namespace qv::print {

// A template that cannot be read or used, a dataset, field or variable it names that
// the report lacks, or a printer that refused the job. The text names the file, the
// line and the name at fault.
class PrintError : public std::runtime_error {
public:
    explicit PrintError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The windows' sentences around printing.
QString missingTemplateText();  // "不存在报表文件，请到官方网站下载完整版软件安装到原目录。"
QString printerFailureText();   // "您可能没有正确安装打印机！\r\n", followed by the error's text
// The one box of a batch print that stopped at its first failure: the printer
// failure, the error's text and how many of the total were printed before it.
QString batchFailureText(const QString& error, int printed, int total);

// The paper: its size as named (width × height in mm, portrait), the orientation
// and the margins in mm. height 0: one page as long as its content (roll paper).
struct PageSetup {
    double width = 210;
    double height = 297;
    bool landscape = false;
    double left = 10, top = 10, right = 10, bottom = 10;

    // The sheet as laid out: width and height swapped in landscape.
    double sheetWidth() const { return landscape && height > 0 ? height : width; }
    double sheetHeight() const { return landscape && height > 0 ? width : height; }
    bool isRoll() const { return height <= 0; }
    bool operator==(const PageSetup&) const = default;
};

// A piece of a text object: literal text or one bracketed expression.
struct Segment {
    enum class Kind { Literal, Variable, Field, Sum, Line, Page, Pages };
    Kind kind = Kind::Literal;
    QString text;    // the literal, or the variable's name
    QString dataset; // Field and Sum
    QString field;
};

// Field: a text box of a form whose text is the value given for its name (a
// bookmark of the old Word forms).
enum class ObjectKind { Text, Line, Frame, Field };

struct PrintObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    int line = 0; // of the file, for errors
    double x = 0, y = 0, w = 0, h = 0; // mm in the band; a line runs from (x, y) to (x + w, y + h)
    double pen = 0.2;                  // line width, mm
    QString font;                      // family
    double size = 9;                   // points
    bool bold = false;
    int align = 0;                     // Qt::Alignment
    // Every text fits its box by one rule (PrintFit.h: fitText): more lines where the
    // box has room, smaller down to a legible size, then cut with "…"; a figure smaller
    // until it fits whole. A wrapped text takes the box's lines before it is made
    // smaller, any other keeps one line as long as it can. fit is the editor's mark of
    // a field made smaller to fit, which every text is.
    bool wrap = false;
    bool fit = false;
    QString sample;                    // a form field's sample text, shown by the form editor
    QString format;                    // display format of the expressions' values
    QList<Segment> segments;
};

enum class BandKind {
    Title, PageHeader, MasterHeader, Master, DetailHeader, Detail, DetailFooter, MasterFooter, Summary, PageFooter
};

struct Band {
    BandKind kind = BandKind::Title;
    double height = 0; // mm
    QString dataset;   // master and detail bands
    int line = 0;
    std::vector<PrintObject> objects;
};

struct PrintTemplate {
    QString path; // file name in errors
    PageSetup page;
    std::vector<Band> bands;
    QMap<QString, QString> variables; // declared variables (lower-case name) with their default

    // A form (an envelope, a waybill, a cheque): one page per record, no bands; its
    // objects in mm from the printable area's top left corner, all of them moved by
    // the offset when printed (a printer that feeds off-centre).
    bool isForm = false;
    double offsetX = 0, offsetY = 0;
    std::vector<PrintObject> form;

    const Band* band(BandKind kind) const;
};

// True when the template file is there (the windows' check before printing).
bool templateExists(const QString& path);
// A template named in a setting or a list: a plain file name (no folder, not "." or
// ".."), so the file is one of the template folder's own.
bool isPlainTemplateName(const QString& name);
// Reads a template; throws PrintError naming the file, the line and the name at fault.
PrintTemplate loadTemplate(const QString& path);
PrintTemplate parseTemplate(const QByteArray& xml, const QString& fileName);
// Writes the page of the template file anew (paper, orientation, margins), every
// other byte of the file unchanged, through a save file. Throws PrintError.
void savePageSetup(const QString& path, const PageSetup& page);

// A length in mm as the template files write it.
QString mmText(double mm);

// The band kinds by the names the files use ("title", "pageHeader" ...).
QString bandKindName(BandKind kind);

} // namespace qv::print
