#pragma once
// The report preview (zoom, page navigation, print, page setup, export to PDF,
// close) and the page setup that stands in for the old report designer: paper,
// orientation and margins, saved into the template; objects stay where they are.
#include "PrintRender.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace qv::print {

class TFPageSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFPageSetup(QWidget* parent = nullptr);
    void setSetup(const PageSetup& page);
    PageSetup setup() const;
    // The named paper sizes of the paper box (name, width, height in mm); the last
    // entry of the box is "自定义".
    struct Paper {
        QString name;
        double width, height;
    };
    static const QList<Paper>& papers();

private:
    void paperChosen(int index);
    void sizeEdited();

    QComboBox* m_paper;
    QDoubleSpinBox *m_width, *m_height, *m_left, *m_top, *m_right, *m_bottom;
    QRadioButton *m_portrait, *m_landscape;
    bool m_setting = false;
};

// Shows the page setup of a template and saves it into the file on OK. True when
// saved. Throws PrintError when the template cannot be read.
bool editPageSetup(QWidget* parent, const QString& templatePath);

// The sheet in the preview: a widget of the page's size at the zoom that paints only
// the part shown, so no picture of the whole page is ever made.
class PageView : public QWidget {
public:
    explicit PageView(QWidget* parent);
    void setPage(const Rendered* doc, int page, double pxPerMm);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const Rendered* m_doc = nullptr;
    int m_page = 0;
    double m_pxPerMm = 96 / 25.4;
};

class TFPrintPreview : public QDialog {
    Q_OBJECT
public:
    // rerender lays the report out anew after its page setup changed; without it
    // the page setup button is disabled.
    TFPrintPreview(QWidget* parent, Rendered doc, std::function<Rendered()> rerender = {});

    int page() const { return m_page; }
    int pageCount() const { return int(m_doc.pages.size()); }
    double zoom() const { return m_zoom; }
    const Rendered& document() const { return m_doc; }

    void showPage(int page);
    void setZoom(double zoom);
    void fitPage();
    void printDoc();
    void pageSetup();
    void exportPdf();

private:
    void refresh();

    Rendered m_doc;
    std::function<Rendered()> m_rerender;
    int m_page = 0;
    double m_zoom = 1.0;
    QScrollArea* m_scroll;
    PageView* m_view;
    QLabel* m_pageLabel;
    QLabel* m_zoomLabel;
    QPushButton *m_first, *m_prev, *m_next, *m_last;
};

// Shows the preview modally.
void previewReport(QWidget* parent, Rendered doc, std::function<Rendered()> rerender = {});

} // namespace qv::print
