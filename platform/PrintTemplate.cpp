/*
 * Turns the XML text of a report or form template into a checked PrintTemplate, and writes a
 * changed page setup back into the template file. loadTemplate reads the bytes and parseTemplate
 * runs a TemplateReader over them, which walks the elements once in document order and then checks
 * that what it read fits the page. A problem with the template ends in a PrintError, so a caller
 * gets a whole template or none. savePageSetup parses the file before editing and the edited text
 * again before writing. The one reader is shared by the parsing methods, and each leaves it at the
 * end tag of the element it was called for.
 */
#include "PrintTemplate.h"
#include "PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>

namespace qv::print {

// Kept apart from the path, which loadTemplate appends in brackets.
QString missingTemplateText()
{
    return QStringLiteral("不存在报表文件，请到官方网站下载完整版软件安装到原目录。");
}

QString printerFailureText() { return QStringLiteral("您可能没有正确安装打印机！\r\n"); }

// The arg calls bind to the literal alone, not to the joined string, so a percent sign inside
// error is left as it is. With printed 3 and total 10 the last line reports 3 sheets done out of
// 10.
QString batchFailureText(const QString& error, int printed, int total)
{
    return printerFailureText() + error + QStringLiteral("\r\n已打印 %1 张，共 %2 张，其余未打印。").arg(printed).arg(total);
}

// Gives the first band of that kind in template order, or null when there is none. The pointer
// refers into bands, so it goes stale when the template is destroyed or its bands change.
const Band* PrintTemplate::band(BandKind kind) const
{
    for (const Band& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

namespace {

// Millimetres, applied in both directions: readForm accepts an offset of -50 or 50 and refuses
// 50.5.
constexpr double kMaxFormOffset = 50;
bool isFieldName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Ties a band kind to its spelling in the XML. The same table serves readBand for reading and
// bandKindName for messages.
struct BandName {
    BandKind kind;
    const char* name;
};
// Matched with exact case, so "pageheader" is an unknown type. A kind without a row here can't be
// read from a template, and bandKindName gives an empty string for it.
constexpr BandName kBandNames[] = {
    {BandKind::Title, "title"},
    {BandKind::PageHeader, "pageHeader"},
    {BandKind::MasterHeader, "masterHeader"},
    {BandKind::Master, "master"},
    {BandKind::DetailHeader, "detailHeader"},
    {BandKind::Detail, "detail"},
    {BandKind::DetailFooter, "detailFooter"},
    {BandKind::MasterFooter, "masterFooter"},
    {BandKind::Summary, "summary"},
    {BandKind::PageFooter, "pageFooter"},
};

// Reads one template, failing with the file, the line and the name at fault.
class TemplateReader {
public:
    TemplateReader(const QByteArray& xml, const QString& file) : m_xml(xml), m_file(file) {}

    // Children of the root may come in any order, since the fit checks wait until the loop has
    // seen them all. Forms exclude bands and variables whichever comes first: the form branch
    // looks for earlier ones, and the other two branches look at isForm.
    PrintTemplate read()
    {
        PrintTemplate t;
        t.path = m_file;
        checkLooksLikeXml();
        if (!nextElement() || m_r.name() != QLatin1String("report") ||
            m_r.attributes().value(QLatin1String("version")) != QLatin1String("1"))
            fail(QStringLiteral("不是本程序的报表模板（应以 <report version=\"1\"> 开始）"));
        checkAttributes({"version"});
        bool pageSeen = false;
        while (nextChild()) {
            // Refers to the reader's current token, so it is used before the reader moves on.
            const auto n = m_r.name();
            if (n == QLatin1String("page")) {
                if (pageSeen)
                    fail(QStringLiteral("页面 <page> 只能有一个"));
                pageSeen = true;
                t.page = readPage();
            } else if (n == QLatin1String("variable")) {
                if (t.isForm)
                    fail(QStringLiteral("表单模板中不能有变量 <variable>"));
                checkAttributes({"name", "value"});
                const QString name = requiredText("name");
                // Keys are lower-cased, so names differing only in case are one variable and the
                // later value replaces the earlier. A missing value attribute gives an empty
                // string.
                t.variables.insert(name.toLower(), m_r.attributes().value(QLatin1String("value")).toString());
                skipEmpty();
            } else if (n == QLatin1String("band")) {
                if (t.isForm)
                    fail(QStringLiteral("表单模板 <form> 中不能有区域 <band>"));
                t.bands.push_back(readBand());
            } else if (n == QLatin1String("form")) {
                if (t.isForm || !t.bands.empty() || !t.variables.isEmpty())
                    fail(QStringLiteral("表单 <form> 只能有一个，且不能与区域 <band> 或变量 <variable> 同在"));
                readForm(t);
            } else {
                fail(QStringLiteral("未知的元素 <%1>").arg(n.toString()));
            }
        }
        if (m_r.hasError())
            xmlFail();
        // Has to come before the fit checks, which measure against t.page.
        if (!pageSeen)
            fail(QStringLiteral("缺少页面 <page>"));
        if (t.isForm)
            checkFormFits(t);
        else
            checkFits(t);
        return t;
    }

private:
    // Throws, so callers need no return after it. Without a line it takes the reader's current
    // one. A check that runs after the reader has moved on must pass the line stored with the band
    // or object, or the message would point too far down.
    [[noreturn]] void fail(const QString& what, qint64 line = -1) const
    {
        throw PrintError(QStringLiteral("报表模板 %1 第 %2 行：%3")
                             .arg(m_file)
                             .arg(line >= 0 ? line : qMax<qint64>(1, m_r.lineNumber()))
                             .arg(what));
    }
    [[noreturn]] void xmlFail() const
    {
        fail(QStringLiteral("XML 格式错误：%1").arg(m_r.errorString()));
    }
    // A Word file, an old install's binary template or any other file that is no
    // XML text at all is named as such rather than by the parser's first complaint.
    void checkLooksLikeXml()
    {
        // The first 64 bytes are enough to tell. An empty file fails too, because nothing is left
        // to start with a bracket.
        QByteArray head = m_xml.left(64);
        // A UTF-8 byte order mark is dropped from this copy before the test, or it would hide the
        // opening bracket.
        if (head.startsWith("\xEF\xBB\xBF"))
            head = head.mid(3);
        head = head.trimmed();
        if (!head.startsWith('<') || head.contains('\0'))
            fail(QStringLiteral("不是本程序的报表模板（不是 XML 文本文件）"), 1);
        // The reader gets its input here, so this method has to run before the first nextChild.
        m_r.addData(m_xml);
    }
    // The root element (the document's first child).
    bool nextElement() { return nextChild(); }
    // The next child element of the current one; false at its end.
    bool nextChild()
    {
        // Takes the first end tag it meets as the parent's. A child must therefore be read to its
        // own end tag before the next call, or the parent's loop would stop early and drop the
        // remaining siblings.
        while (!m_r.atEnd()) {
            switch (m_r.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                // fail does not return, so control can't run on into the next case.
                fail(QStringLiteral("报表模板不能含有 DTD 或实体引用"));
            case QXmlStreamReader::Characters:
                // Indentation and line breaks between elements are passed over, while stray words
                // are an error.
                if (!m_r.isWhitespace())
                    fail(QStringLiteral("多余的文字“%1”").arg(m_r.text().toString().trimmed().left(20)));
                break;
            case QXmlStreamReader::Invalid:
                xmlFail();
            // Comments, processing instructions and the XML declaration are skipped.
            default:
                break;
            }
        }
        if (m_r.hasError())
            xmlFail();
        return false;
    }
    // Moves to the end tag of an element that may hold nothing but blanks and comments. Elements
    // without content need this call too, to keep the position nextChild relies on.
    void skipEmpty()
    {
        if (nextChild())
            fail(QStringLiteral("<%1> 中不能有元素 <%2>").arg(QStringLiteral("…"), m_r.name().toString()));
    }
    // Refuses unlisted attributes, so a misspelt one is reported instead of quietly giving way to
    // a default. Must run while the reader still stands on the start tag.
    void checkAttributes(std::initializer_list<const char*> allowed)
    {
        for (const QXmlStreamAttribute& a : m_r.attributes()) {
            bool ok = false;
            for (const char* n : allowed)
                ok = ok || a.name() == QLatin1String(n);
            if (!ok)
                fail(QStringLiteral("<%1> 的未知属性 %2").arg(m_r.name().toString(), a.name().toString()));
        }
    }
    // An attribute that is present but empty counts as missing.
    QString requiredText(const char* attr)
    {
        const auto v = m_r.attributes().value(QLatin1String(attr));
        if (v.isEmpty())
            fail(QStringLiteral("<%1> 缺少属性 %2").arg(m_r.name().toString(), QLatin1String(attr)));
        return v.toString();
    }
    // A missing or empty attribute gives dflt, unless required is set, in which case dflt plays no
    // part.
    double number(const char* attr, double dflt, bool required = false)
    {
        const auto v = m_r.attributes().value(QLatin1String(attr));
        if (v.isEmpty()) {
            if (required)
                fail(QStringLiteral("<%1> 缺少属性 %2").arg(m_r.name().toString(), QLatin1String(attr)));
            return dflt;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < -10000 || d > 10000)
            fail(QStringLiteral("<%1> 的属性 %2 不是数值：%3").arg(m_r.name().toString(), QLatin1String(attr), v.toString()));
        return d;
    }
    // Missing and empty mean false. Spelling is exact, so "True" or "yes" is an error rather than
    // a silent false.
    bool flag(const char* attr)
    {
        const auto v = m_r.attributes().value(QLatin1String(attr));
        if (v.isEmpty() || v == QLatin1String("false") || v == QLatin1String("0"))
            return false;
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            return true;
        fail(QStringLiteral("<%1> 的属性 %2 应为 true 或 false").arg(m_r.name().toString(), QLatin1String(attr)));
    }
    PageSetup readPage()
    {
        checkAttributes({"width", "height", "orientation", "left", "top", "right", "bottom"});
        PageSetup p;
        p.width = number("width", 0, true);
        // Required, but 0 is a legal value that stands for a roll, so the sign test below lets a
        // zero height through and refuses a zero width.
        p.height = number("height", 0, true);
        const auto o = m_r.attributes().value(QLatin1String("orientation"));
        if (!o.isEmpty() && o != QLatin1String("portrait") && o != QLatin1String("landscape"))
            fail(QStringLiteral("页面方向应为 portrait 或 landscape：%1").arg(o.toString()));
        p.landscape = o == QLatin1String("landscape");
        // Margins that are left out are 10 mm.
        p.left = number("left", 10);
        p.top = number("top", 10);
        p.right = number("right", 10);
        p.bottom = number("bottom", 10);
        if (p.width <= 0 || p.height < 0 || p.left < 0 || p.top < 0 || p.right < 0 || p.bottom < 0)
            fail(QStringLiteral("页面尺寸或页边距不能为负"));
        // Something printable must remain: a sheet 80 mm wide with side margins of 40 and 40
        // leaves 0 and is refused. The height is not tested for a roll.
        if (p.sheetWidth() - p.left - p.right <= 0 || (!p.isRoll() && p.sheetHeight() - p.top - p.bottom <= 0))
            fail(QStringLiteral("页边距大于纸张"));
        skipEmpty();
        return p;
    }
    Band readBand()
    {
        checkAttributes({"type", "height", "dataset"});
        Band b;
        // Taken before the objects are read, since checkFits reports the band after the whole file
        // has been passed.
        b.line = int(m_r.lineNumber());
        const QString type = requiredText("type");
        bool known = false;
        for (const BandName& n : kBandNames)
            if (type == QLatin1String(n.name)) {
                b.kind = n.kind;
                known = true;
            }
        if (!known)
            fail(QStringLiteral("未知的区域类型 %1").arg(type));
        b.height = number("height", 0, true);
        if (b.height < 0)
            fail(QStringLiteral("区域高度不能为负"));
        b.dataset = m_r.attributes().value(QLatin1String("dataset")).toString();
        // Other kinds may carry a dataset as well; it is stored but not demanded.
        if ((b.kind == BandKind::Master || b.kind == BandKind::Detail) && b.dataset.isEmpty())
            fail(QStringLiteral("区域 %1 缺少属性 dataset").arg(type));
        while (nextChild())
            b.objects.push_back(readObject());
        return b;
    }
    // <form offsetX offsetY> with its fields, static texts, lines and frames.
    void readForm(PrintTemplate& t)
    {
        checkAttributes({"offsetX", "offsetY"});
        // Set before the children are read, so even an empty form makes a second form, a band or a
        // variable fail in read.
        t.isForm = true;
        t.offsetX = number("offsetX", 0);
        t.offsetY = number("offsetY", 0);
        if (qAbs(t.offsetX) > kMaxFormOffset || qAbs(t.offsetY) > kMaxFormOffset)
            fail(QStringLiteral("表单的偏移不能超过 %1 毫米").arg(kMaxFormOffset));
        // Compared in lower case because form values are matched to fields in any case: "Amount"
        // and "amount" would claim the same value. Static texts, lines and frames may share names.
        QSet<QString> names;
        while (nextChild()) {
            PrintObject o = readObject(true);
            if (o.kind == ObjectKind::Field) {
                if (names.contains(o.name.toLower()))
                    fail(QStringLiteral("字段 %1 重复").arg(o.name), o.line);
                names.insert(o.name.toLower());
            }
            t.form.push_back(std::move(o));
        }
    }
    // Reads one object for a band or, with inForm, for a form. The flag decides what is accepted:
    // a field exists in forms alone, and a text takes fit in a form but format in a band.
    PrintObject readObject(bool inForm = false)
    {
        PrintObject o;
        o.line = int(m_r.lineNumber());
        const auto n = m_r.name();
        if (inForm && n == QLatin1String("field")) {
            checkAttributes({"name", "x", "y", "width", "height", "font", "size", "bold", "align", "valign", "wrap", "fit",
                             "sample"});
            o.kind = ObjectKind::Field;
            if (!isFieldName(requiredText("name")))
                fail(QStringLiteral("字段名 %1 只能由字母、数字和下划线组成").arg(requiredText("name")));
        } else if (n == QLatin1String("text")) {
            if (inForm)
                checkAttributes({"name", "x", "y", "width", "height", "font", "size", "bold", "align", "valign", "wrap", "fit"});
            else
                checkAttributes({"name", "x", "y", "width", "height", "font", "size", "bold", "align", "valign", "wrap", "format"});
            o.kind = ObjectKind::Text;
        } else if (n == QLatin1String("line")) {
            checkAttributes({"name", "x1", "y1", "x2", "y2", "pen"});
            o.kind = ObjectKind::Line;
        } else if (n == QLatin1String("frame")) {
            checkAttributes({"name", "x", "y", "width", "height", "pen"});
            o.kind = ObjectKind::Frame;
        } else {
            fail(QStringLiteral("未知的元素 <%1>").arg(n.toString()));
        }
        o.name = m_r.attributes().value(QLatin1String("name")).toString();
        // A line is stored as its start point and a signed extent. From x1=50 to x2=20 gives x=50
        // and w=-30, which is why the negative size test is limited to the other kinds and the fit
        // checks sort both ends.
        if (o.kind == ObjectKind::Line) {
            o.x = number("x1", 0, true);
            o.y = number("y1", 0, true);
            o.w = number("x2", 0, true) - o.x;
            o.h = number("y2", 0, true) - o.y;
        } else {
            o.x = number("x", 0, true);
            o.y = number("y", 0, true);
            o.w = number("width", 0, true);
            o.h = number("height", 0, true);
            if (o.w < 0 || o.h < 0)
                fail(QStringLiteral("对象 %1 的宽度或高度为负").arg(o.name));
        }
        // Texts and fields can't carry this attribute, so they get the default.
        o.pen = number("pen", 0.2);
        if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Frame) {
            skipEmpty();
            return o;
        }
        o.font = m_r.attributes().value(QLatin1String("font")).toString();
        o.size = number("size", 9);
        if (o.size <= 0 || o.size > 200)
            fail(QStringLiteral("对象 %1 的字号不合理").arg(o.name));
        o.bold = flag("bold");
        o.wrap = flag("wrap");
        // Attributes the element does not allow were refused above, so fit, sample and format read
        // here as false or empty for the kinds without them.
        o.fit = flag("fit");
        o.sample = m_r.attributes().value(QLatin1String("sample")).toString();
        o.format = m_r.attributes().value(QLatin1String("format")).toString();
        const auto a = m_r.attributes().value(QLatin1String("align"));
        // One horizontal and one vertical flag are combined. Left and vertical centre apply when
        // the attributes are missing.
        int align = Qt::AlignLeft;
        if (a == QLatin1String("center"))
            align = Qt::AlignHCenter;
        else if (a == QLatin1String("right"))
            align = Qt::AlignRight;
        else if (!a.isEmpty() && a != QLatin1String("left"))
            fail(QStringLiteral("对象 %1 的 align 应为 left、center 或 right").arg(o.name));
        const auto va = m_r.attributes().value(QLatin1String("valign"));
        if (va == QLatin1String("top"))
            align |= Qt::AlignTop;
        else if (va == QLatin1String("bottom"))
            align |= Qt::AlignBottom;
        else if (va.isEmpty() || va == QLatin1String("center"))
            align |= Qt::AlignVCenter;
        else
            fail(QStringLiteral("对象 %1 的 valign 应为 top、center 或 bottom").arg(o.name));
        o.align = align;
        if (o.kind == ObjectKind::Field) {
            skipEmpty();
            return o;
        }
        // Reading the content moves the reader past the text, so the line is kept for errors in
        // its expressions.
        const int line = int(m_r.lineNumber());
        // Stops at the text's end tag, as nextChild needs. A nested element raises a reader error,
        // reported just below.
        const QString text = m_r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_r.hasError())
            xmlFail();
        // a form's static text is printed as written, brackets and all
        if (inForm)
            o.segments = {Segment{Segment::Kind::Literal, text, {}, {}}};
        else
            o.segments = parseText(text, o, line);
        return o;
    }
    // Literal text with bracketed expressions; "[[" is a literal bracket.
    QList<Segment> parseText(const QString& text, const PrintObject& o, int line)
    {
        QList<Segment> out;
        QString lit;
        // Closes the literal collected so far. Nothing is added when it is empty, so adjacent
        // expressions have no blank segment between them.
        auto flush = [&] {
            if (!lit.isEmpty())
                out.append(Segment{Segment::Kind::Literal, lit, {}, {}});
            lit.clear();
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c != QLatin1Char('[')) {
                // A doubled closing bracket prints as one; a single one outside an expression is
                // kept as written.
                if (c == QLatin1Char(']') && i + 1 < text.size() && text[i + 1] == QLatin1Char(']'))
                    ++i;
                lit += c;
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
                lit += c;
                ++i;
                continue;
            }
            // The first closing bracket ends the expression, so an expression can't contain
            // brackets itself.
            const qsizetype end = text.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                fail(QStringLiteral("对象 %1 的表达式缺少“]”").arg(o.name), line);
            flush();
            out.append(parseExpression(text.mid(i + 1, end - i - 1).trimmed(), o, line));
            // The loop's own increment then steps past the closing bracket.
            i = end;
        }
        flush();
        return out;
    }
    // Classifies the trimmed inside of a bracket pair by its form alone; whether the dataset,
    // field or variable exists is not looked at here.
    Segment parseExpression(const QString& e, const PrintObject& o, int line)
    {
        static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        static const QRegularExpression field(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)$"));
        static const QRegularExpression sum(
            QStringLiteral("^SUM\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)\\s*\\)$"),
            QRegularExpression::CaseInsensitiveOption);
        Segment s;
        // The reserved words match in any case and are tried first, so a variable named page,
        // pages or line can't be reached from a text.
        const QString upper = e.toUpper();
        if (upper == QLatin1String("LINE")) {
            s.kind = Segment::Kind::Line;
        } else if (upper == QLatin1String("PAGE")) {
            s.kind = Segment::Kind::Page;
        } else if (upper == QLatin1String("PAGES")) {
            // "sum( Orders.Amount )" gives dataset Orders and field Amount, with their case kept.
            // A bare "sum" matches neither this nor the field pattern and ends up as a variable.
            s.kind = Segment::Kind::Pages;
        } else if (auto m = sum.match(e); m.hasMatch()) {
            s.kind = Segment::Kind::Sum;
            s.dataset = m.captured(1);
            s.field = m.captured(2);
        } else if (auto f = field.match(e); f.hasMatch()) {
            s.kind = Segment::Kind::Field;
            s.dataset = f.captured(1);
            s.field = f.captured(2);
        } else if (name.match(e).hasMatch()) {
            s.kind = Segment::Kind::Variable;
            // Keeps the case used in the template, whereas the variable maps are keyed in lower
            // case, so a lookup has to lower it.
            s.text = e;
        } else {
            fail(QStringLiteral("对象 %1 的表达式无法识别：[%2]").arg(o.name, e), line);
        }
        return s;
    }
    // Every band fits the printable height and every object lies on its band and
    // within the printable width.
    void checkFits(const PrintTemplate& t) const
    {
        const PageSetup& p = t.page;
        const double width = p.sheetWidth() - p.left - p.right;
        // Larger than the heights number lets through could add up to in a sensible template, so a
        // roll puts no practical limit on bands.
        const double height = p.isRoll() ? 1e9 : p.sheetHeight() - p.top - p.bottom;
        // Absorbs rounding in sums of decimal fractions, so a band that exactly fills the page is
        // accepted.
        constexpr double eps = 0.001;
        // Page headers and footers share the page with the other bands, so their heights are added
        // up before any band is judged.
        double fixed = 0;
        for (const Band& b : t.bands) {
            if (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter)
                fixed += b.height;
        }
        for (const Band& b : t.bands) {
            const bool pageBand = b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter;
            // With 277 mm printable and 30 mm of page header and footer, a band of 247 mm fits and
            // one of 248 does not. Page bands are already part of fixed and must not be counted
            // twice.
            if ((pageBand ? fixed : fixed + b.height) > height + eps)
                fail(QStringLiteral("区域 %1 超出页面（高 %2 毫米，可打印高度 %3 毫米）")
                         .arg(bandKindName(b.kind))
                         .arg(b.height)
                         .arg(height),
                     b.line);
            for (const PrintObject& o : b.objects) {
                // The ends are sorted because a line's extent may be negative. Coordinates count
                // from the band's top left corner, so 0 is the left margin and not the edge of the
                // sheet.
                const double x0 = qMin(o.x, o.x + o.w), x1 = qMax(o.x, o.x + o.w);
                const double y0 = qMin(o.y, o.y + o.h), y1 = qMax(o.y, o.y + o.h);
                if (x0 < -eps || y0 < -eps || x1 > width + eps || y1 > b.height + eps)
                    fail(QStringLiteral("对象 %1 超出页面或所在区域").arg(o.name.isEmpty() ? QStringLiteral("（无名）") : o.name),
                         o.line);
            }
        }
    }

    // Every object of a form lies within the printable area of its page.
    void checkFormFits(const PrintTemplate& t) const
    {
        const PageSetup& p = t.page;
        if (p.isRoll())
            fail(QStringLiteral("表单的纸张高度不能为 0"));
        const double width = p.sheetWidth() - p.left - p.right;
        const double height = p.sheetHeight() - p.top - p.bottom;
        constexpr double eps = 0.001;
        for (const PrintObject& o : t.form) {
            const double x0 = qMin(o.x, o.x + o.w), x1 = qMax(o.x, o.x + o.w);
            const double y0 = qMin(o.y, o.y + o.h), y1 = qMax(o.y, o.y + o.h);
            if (x0 < -eps || y0 < -eps || x1 > width + eps || y1 > height + eps)
                fail(QStringLiteral("对象 %1 超出页面（%2 × %3 毫米）")
                         .arg(o.name.isEmpty() ? QStringLiteral("（无名）") : o.name)
                         .arg(width)
                         .arg(height),
                     o.line);
        }
    }

    // A reference, not a copy: the bytes must outlive the reader. parseTemplate meets this by
    // using the reader within a single expression.
    const QByteArray& m_xml;
    QString m_file;
    QXmlStreamReader m_r;
};

} // namespace

// Ten significant digits hide binary rounding and drop trailing zeros: 210.0 gives "210" and 0.1 +
// 0.2 gives "0.3". The decimal point does not depend on the locale, so number can read the text
// back.
QString mmText(double d) { return QString::number(d, 'g', 10); }

QString bandKindName(BandKind kind)
{
    for (const BandName& n : kBandNames)
        if (n.kind == kind)
            return QLatin1String(n.name);
    return {};
}

// A directory of that name does not count.
bool templateExists(const QString& path) { return QFileInfo(path).isFile(); }

// Accepts a single path component, so joining it to a folder can't lead to another one:
// "invoice.xml" passes, "../invoice.xml" and ".." do not.
bool isPlainTemplateName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(0));
}

// fileName is used for messages and for the template's path; nothing is opened here.
PrintTemplate parseTemplate(const QByteArray& xml, const QString& fileName)
{
    return TemplateReader(xml, fileName).read();
}

PrintTemplate loadTemplate(const QString& path)
{
    QFile f(path);
    // Tested apart from opening, so a missing file gets the reinstall text while an unreadable one
    // gets the system's reason.
    if (!f.exists())
        throw PrintError(missingTemplateText() + QStringLiteral("（%1）").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw PrintError(QStringLiteral("报表模板 %1 无法读取：%2").arg(path, f.errorString()));
    // Checked before readAll, so an oversized file is not loaded into memory.
    if (f.size() > 16 * 1024 * 1024)
        throw PrintError(QStringLiteral("报表模板 %1 过大，不是本程序的报表模板").arg(path));
    return parseTemplate(f.readAll(), path);
}

// Swaps the page element in the text instead of writing the template out anew, so comments, layout
// and the other elements stay as they were. A PrintError from either parse leaves the file
// untouched.
void savePageSetup(const QString& path, const PageSetup& page)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw PrintError(QStringLiteral("报表模板 %1 无法读取：%2").arg(path, in.errorString()));
    const QByteArray bytes = in.readAll();
    in.close();
    parseTemplate(bytes, path); // a file we cannot read is left alone

    // The byte range of the <page> element: from its '<' to the end of its
    // empty-element tag or of its end tag.
    QXmlStreamReader r(bytes);
    qint64 start = -1, end = -1;
    while (!r.atEnd()) {
        // The parse above accepted one page element, directly under the root, so the first match
        // is the right one.
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("page")) {
            const qint64 afterStart = r.characterOffset();
            r.readNext(); // its end
            end = r.characterOffset();
            // The reader's offsets count characters, so the cut is made on decoded text. In the
            // UTF-8 bytes a Chinese character takes three places and the positions would drift.
            const QString text = QString::fromUtf8(bytes);
            // Searching backwards from the end of the start tag finds this tag's own beginning, as
            // a raw opening bracket can't occur inside an attribute value.
            start = text.lastIndexOf(QLatin1String("<page"), afterStart - 1);
            const QString before = text.left(start);
            const QString element = text.mid(start, end - start);
            const QString after = text.mid(end);
            // Writes all seven attributes readPage accepts, so no setting is lost, and margins
            // that were left to their default become explicit.
            QString fresh = QStringLiteral("<page width=\"%1\" height=\"%2\" orientation=\"%3\" left=\"%4\" top=\"%5\" "
                                           "right=\"%6\" bottom=\"%7\"/>")
                                .arg(mmText(page.width), mmText(page.height),
                                     page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                                     mmText(page.left), mmText(page.top), mmText(page.right), mmText(page.bottom));
            Q_UNUSED(element);
            const QByteArray out = (before + fresh + after).toUtf8();
            // Larger margins can make a band too tall: 297 mm with 20 mm at top and bottom leaves
            // 257, so a band of 260 throws here, before the file is written.
            parseTemplate(out, path); // the new page must still hold every band
            QString error;
            if (!writePrivateFile(path, out, &error))
                throw PrintError(QStringLiteral("报表模板 %1 无法保存：%2").arg(path, error));
            return;
        }
    }
    throw PrintError(QStringLiteral("报表模板 %1：缺少页面 <page>").arg(path));
}

} // namespace qv::print
