/*
 * Shows a laid-out report on screen and lets the user zoom, page through, print and export it, or
 * change the paper, orientation and margins of its template. The preview dialog owns the document
 * and lends its sheet widget a pointer to it; a change of page, zoom or document ends in
 * refresh(), which hands the widget its page and scale and brings the labels and buttons into
 * step. A new page setup is first saved into the template file, then the caller's rerender builds
 * the document that replaces the old one. Failures to print, export or save are shown in a warning
 * box and leave the dialog open.
 */
#include "PrintPreview.h"

#include "FileChooser.h"
#include "MsgBox.h"
#include "PrintOutput.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::print {

using namespace Qt::StringLiterals;

// The order matters: a paper's index here is also its row in the paper box, and the row after the
// last one is "自定义". A height of 0 stands for a roll, whose length follows the content.
const QList<TFPageSetup::Paper>& TFPageSetup::papers()
{
    static const QList<Paper> list{
        {u"A4 (210 × 297 毫米)"_s, 210, 297},     {u"A5 (148 × 210 毫米)"_s, 148, 210},
        {u"B5 (176 × 250 毫米)"_s, 176, 250},     {u"Letter (216 × 279 毫米)"_s, 215.9, 279.4},
        {u"二等分 (240 × 140 毫米)"_s, 240, 140}, {u"三等分 (240 × 93 毫米)"_s, 240, 93},
        {u"小票 (80 毫米卷纸)"_s, 80, 0},         {u"小票 (58 毫米卷纸)"_s, 58, 0},
    };
    return list;
}

namespace {

// One decimal and the range bind what setup() can give back: a value outside the range is clamped
// and one with more decimals is rounded as soon as it is set.
QDoubleSpinBox* mmBox(QWidget* parent, const char* name, double min, double max)
{
    auto* box = ui::make<QDoubleSpinBox>(parent, name);
    box->setRange(min, max);
    box->setDecimals(1);
    box->setSuffix(u" 毫米"_s);
    return box;
}

} // namespace

TFPageSetup::TFPageSetup(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"页面设置"_s);
    auto* top = new QVBoxLayout(this);

    auto* paper = ui::make<QGroupBox>(this, "gbPaper", u"纸张"_s);
    auto* pf = new QFormLayout(paper);
    m_paper = ui::make<QComboBox>(paper, "cbbPaper");
    for (const Paper& p : papers())
        m_paper->addItem(p.name);
    m_paper->addItem(u"自定义"_s);
    m_width = mmBox(paper, "edtPaperWidth", 10, 2000);
    m_height = mmBox(paper, "edtPaperHeight", 0, 5000);
    // A spin box shows this text in place of its minimum, so the height must start at 0, the value
    // that means a roll.
    m_height->setSpecialValueText(u"按内容（卷纸）"_s);
    pf->addRow(u"纸张大小："_s, m_paper);
    pf->addRow(u"宽度："_s, m_width);
    pf->addRow(u"高度："_s, m_height);
    top->addWidget(paper);

    auto* orient = ui::make<QGroupBox>(this, "gbOrientation", u"方向"_s);
    auto* ol = new QHBoxLayout(orient);
    m_portrait = ui::make<QRadioButton>(orient, "rbPortrait", u"纵向"_s);
    m_landscape = ui::make<QRadioButton>(orient, "rbLandscape", u"横向"_s);
    ol->addWidget(m_portrait);
    ol->addWidget(m_landscape);
    top->addWidget(orient);

    auto* margins = ui::make<QGroupBox>(this, "gbMargins", u"页边距"_s);
    auto* mf = new QFormLayout(margins);
    m_left = mmBox(margins, "edtLeft", 0, 500);
    m_top = mmBox(margins, "edtTop", 0, 500);
    m_right = mmBox(margins, "edtRight", 0, 500);
    m_bottom = mmBox(margins, "edtBottom", 0, 500);
    mf->addRow(u"左："_s, m_left);
    mf->addRow(u"上："_s, m_top);
    mf->addRow(u"右："_s, m_right);
    mf->addRow(u"下："_s, m_bottom);
    top->addWidget(margins);

    auto* note = ui::make<QLabel>(this, "lblNote", u"报表中各对象的位置和大小不能在此修改。"_s);
    top->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    auto* cancel = ui::make<QPushButton>(this, "BB_Cancel", u"取消(&C)"_s);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the boxes are filled, because adding the first paper makes it current and
    // would call paperChosen before the width and height boxes exist.
    connect(m_paper, &QComboBox::currentIndexChanged, this, &TFPageSetup::paperChosen);
    connect(m_width, &QDoubleSpinBox::valueChanged, this, &TFPageSetup::sizeEdited);
    connect(m_height, &QDoubleSpinBox::valueChanged, this, &TFPageSetup::sizeEdited);
}

// Copies the chosen paper's size into the boxes; "自定义" lies past the end of papers() and leaves
// them alone. m_setting silences sizeEdited meanwhile: going from A4 to A5, the moment with 148 ×
// 297 matches no paper and would throw the paper box to "自定义".
void TFPageSetup::paperChosen(int index)
{
    if (m_setting || index < 0 || index >= papers().size())
        return;
    m_setting = true;
    m_width->setValue(papers()[index].width);
    m_height->setValue(papers()[index].height);
    m_setting = false;
}

// The way back: finds the paper that fits the typed size. The tolerance of 0.05 is half of the
// boxes' last decimal, so 210 × 297 gives row 0, while 210 × 296.9 gives "自定义".
void TFPageSetup::sizeEdited()
{
    if (m_setting)
        return;
    m_setting = true;
    int match = int(papers().size()); // "自定义"
    for (int i = 0; i < papers().size(); ++i)
        if (qAbs(papers()[i].width - m_width->value()) < 0.05 && qAbs(papers()[i].height - m_height->value()) < 0.05)
            match = i;
    m_paper->setCurrentIndex(match);
    m_setting = false;
}

void TFPageSetup::setSetup(const PageSetup& page)
{
    m_width->setValue(page.width);
    m_height->setValue(page.height);
    // Called directly because setValue sends no signal when the value stays the same, and the
    // paper box would then keep a row that does not fit the size.
    sizeEdited();
    (page.landscape ? m_landscape : m_portrait)->setChecked(true);
    m_left->setValue(page.left);
    m_top->setValue(page.top);
    m_right->setValue(page.right);
    m_bottom->setValue(page.bottom);
}

// Reads the boxes as they stand; with neither orientation button checked the page counts as
// portrait.
PageSetup TFPageSetup::setup() const
{
    PageSetup p;
    p.width = m_width->value();
    p.height = m_height->value();
    p.landscape = m_landscape->isChecked();
    p.left = m_left->value();
    p.top = m_top->value();
    p.right = m_right->value();
    p.bottom = m_bottom->value();
    return p;
}

bool editPageSetup(QWidget* parent, const QString& templatePath)
{
    // Loaded outside the try, so an unreadable template is reported to the caller and no dialog
    // opens.
    const PrintTemplate t = loadTemplate(templatePath);
    ui::Modal<TFPageSetup> dlg(parent);
    dlg->setSetup(t.page);
    // One dialog serves all attempts, so what the user typed is still there after a refused save.
    while (dlg.exec()) {
        try {
            savePageSetup(templatePath, dlg->setup());
            return true;
        } catch (const PrintError& e) {
            // the template's bands do not fit the new page: the user corrects it
            hintWarning(e.text(), dlg.get());
        }
        // A dialog handle that tests false ends the loop like a cancel, so exec is not called on
        // it again.
        if (!dlg)
            break;
    }
    return false;
}

PageView::PageView(QWidget* parent) : QWidget(parent)
{
    // Qt then does not clear the background, so paintEvent has to fill the exposed area itself,
    // even without a document.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Keeps the pointer, not a copy, so the document must outlive its use here. Neither resizes nor
// repaints; refresh() does both afterwards.
void PageView::setPage(const Rendered* doc, int page, double pxPerMm)
{
    m_doc = doc;
    m_page = page;
    m_pxPerMm = pxPerMm;
}

void PageView::paintEvent(QPaintEvent* e)
{
    // only the part the scroll area shows is painted: the cost follows the window,
    // not the sheet and the zoom
    QPainter p(this);
    p.fillRect(e->rect(), Qt::white);
    if (!m_doc)
        return;
    p.setClipRect(e->rect());
    // paintPage turns mm into pixels by the device's own dpi. The scale divides that out and puts
    // the zoom in: at 96 dpi and 200 %, 7.56 / 3.78 gives a factor of 2.
    const double deviceDpm = logicalDpiX() / 25.4;
    p.scale(m_pxPerMm / deviceDpm, m_pxPerMm / deviceDpm);
    paintPage(p, *m_doc, m_page);
}

TFPrintPreview::TFPrintPreview(QWidget* parent, Rendered doc, std::function<Rendered()> rerender)
    : QDialog(parent), m_doc(std::move(doc)), m_rerender(std::move(rerender))
{
    setWindowTitle(u"打印预览"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = ui::make<QPushButton>(this, name, text);
        // Push buttons in a dialog are auto-default, and Enter would otherwise press one of them.
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    auto* zoomIn = button("btnZoomIn", u"放大"_s);
    auto* zoomOut = button("btnZoomOut", u"缩小"_s);
    auto* fit = button("btnFitPage", u"整页"_s);
    m_zoomLabel = ui::make<QLabel>(this, "lblZoom");
    bar->addWidget(m_zoomLabel);
    bar->addSpacing(12);
    m_first = button("btnFirstPage", u"首页"_s);
    m_prev = button("btnPriorPage", u"上页"_s);
    m_pageLabel = ui::make<QLabel>(this, "lblPage");
    bar->addWidget(m_pageLabel);
    m_next = button("btnNextPage", u"下页"_s);
    m_last = button("btnLastPage", u"末页"_s);
    bar->addSpacing(12);
    auto* print = button("btnPrint", u"打印(&P)"_s);
    auto* setup = button("btnPageSetup", u"页面设置"_s);
    auto* pdf = button("btnExportPdf", u"导出PDF"_s);
    bar->addStretch();
    auto* close = button("btnClose", u"关闭(&X)"_s);
    top->addLayout(bar);

    m_scroll = ui::make<QScrollArea>(this, "scrPages");
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = ui::make<PageView>(m_scroll, "pageView");
    // The scroll area takes ownership of the view and, not being set to resize its widget, leaves
    // it the size refresh() gives it.
    m_scroll->setWidget(m_view);
    top->addWidget(m_scroll, 1);

    setup->setEnabled(bool(m_rerender));
    // The two steps undo each other except at the bounds: from 700 %, zooming in stops at 800 %
    // and zooming out then gives 640 %.
    connect(zoomIn, &QPushButton::clicked, this, [this] { setZoom(m_zoom * 1.25); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { setZoom(m_zoom / 1.25); });
    connect(fit, &QPushButton::clicked, this, &TFPrintPreview::fitPage);
    connect(m_first, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(m_prev, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(print, &QPushButton::clicked, this, &TFPrintPreview::printDoc);
    connect(setup, &QPushButton::clicked, this, &TFPrintPreview::pageSetup);
    connect(pdf, &QPushButton::clicked, this, &TFPrintPreview::exportPdf);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(1000, 700);
    refresh();
}

// Takes a page out of range and clamps it, so the buttons and pageSetup() need no check; a
// document without pages stays at page 0.
void TFPrintPreview::showPage(int page)
{
    m_page = qBound(0, page, qMax(0, pageCount() - 1));
    refresh();
}

void TFPrintPreview::setZoom(double zoom)
{
    m_zoom = qBound(0.1, zoom, 8.0);
    refresh();
}

// Takes the smaller of the two ratios so the whole sheet shows. A4 is about 794 × 1123 pixels at
// 100 %; with room for 900 × 700 the height decides and the zoom becomes about 62 %. A sheet
// without width or height is left alone, as it would divide by zero.
void TFPrintPreview::fitPage()
{
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    const double pxPerMm = 96 / 25.4;
    if (m_doc.width <= 0 || m_doc.height <= 0)
        return;
    setZoom(qMin(room.width() / (m_doc.width * pxPerMm), room.height() / (m_doc.height * pxPerMm)));
}

void TFPrintPreview::refresh()
{
    const double pxPerMm = 96 * m_zoom / 25.4;
    const QSize px(qMax(1, qRound(m_doc.width * pxPerMm)), qMax(1, qRound(m_doc.height * pxPerMm)));
    m_view->setPage(&m_doc, m_page, pxPerMm);
    m_view->resize(px);
    // Needed besides resize, which causes no repaint when the size is unchanged, as when just the
    // page changes.
    m_view->update();
    m_pageLabel->setText(u"第 %1 页 / 共 %2 页"_s.arg(m_page + 1).arg(pageCount()));
    m_zoomLabel->setText(u"%1%"_s.arg(qRound(m_zoom * 100)));
    m_first->setEnabled(m_page > 0);
    m_prev->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
    m_last->setEnabled(m_page + 1 < pageCount());
}

// A cancelled dialog makes printReport return false, which needs no message.
void TFPrintPreview::printDoc()
{
    try {
        printReport(m_doc, this, true);
    } catch (const PrintError& e) {
        hintWarning(printerFailureText() + e.text(), this);
    }
}

void TFPrintPreview::pageSetup()
{
    if (!m_rerender)
        return;
    try {
        if (editPageSetup(this, m_doc.tmpl.path)) {
            // If rerender throws, the old document stays on show although the template is already
            // saved.
            m_doc = m_rerender();
            // Clamps the page as well, since the new layout may have fewer pages.
            showPage(m_page);
        }
    } catch (const std::exception& e) {
        hintWarning(printerFailureText() + QString::fromUtf8(e.what()), this);
    }
}

void TFPrintPreview::exportPdf()
{
    // The suggested name drops the last suffix alone: "a.b.xml" becomes "a.b.pdf".
    const QString path = 
        qv::chooseFile(this, qv::FileQuestion::saveAs(u"导出PDF"_s, u"PDF 文件 (*.pdf)"_s,
                                                      QFileInfo(m_doc.tmpl.path).completeBaseName() + u".pdf"_s))
            .path;
    if (path.isEmpty())
        return;
    try {
        writePdf(m_doc, path);
    } catch (const PrintError& e) {
        hintWarning(e.text(), this);
    }
}

// Returns once the dialog is closed; whatever rerender refers to must live until then.
void previewReport(QWidget* parent, Rendered doc, std::function<Rendered()> rerender)
{
    ui::Modal<TFPrintPreview> dlg(parent, std::move(doc), std::move(rerender));
    dlg.exec();
}

} // namespace qv::print
