#pragma once
// The form editor: the page of a form drawn to scale, each field a labelled box with
// its name and a sample text; objects are moved by dragging and by the arrow keys,
// resized by their corner handle or typed in mm, given font and size; static texts
// are added and deleted (fields are neither deleted nor renamed: the windows fill
// them by name); paper size and the offset of the whole form are set here. The
// rules it follows are the plain functions of PrintForm.h.
#include "PrintForm.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace qv::print {

// The page with its objects; works on the form its editor holds.
class FormCanvas : public QWidget {
    Q_OBJECT
public:
    FormCanvas(PrintTemplate& form, QWidget* parent);

    double scale() const { return m_scale; } // pixels per mm
    // A point of the form (mm from the printable area's corner) on the widget, and back.
    QPointF toPixel(QPointF mm) const;
    QPointF toMm(QPointF px) const;
    int selected() const { return m_selected; }
    void select(int index);
    // Scales the page to fill the room it has (2 to 8 pixels a millimetre).
    void fitInto(QSize room);
    // The paper changed: the widget takes the page's new size.
    void pageChanged();
    QSize sizeHint() const override;

signals:
    void selectionChanged(int index);
    void objectChanged(int index);
    void deleteRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF handleRect() const;

    PrintTemplate& m_form;
    double m_scale = 3.5;
    int m_selected = -1;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_pressMm;
    QRectF m_startBounds;
};

class TFFormEditor : public QDialog {
    Q_OBJECT
public:
    TFFormEditor(QWidget* parent, const QString& path, PrintTemplate form);

    const PrintTemplate& form() const { return m_form; }
    FormCanvas* canvas() const { return m_canvas; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshList();
    void showSelected();
    void geometryTyped();
    // Applies a change of the font controls to the selected text or field.
    void changeText(const std::function<void(PrintObject&)>& change);
    void paperEdited();
    void addText();
    void deleteSelected(int index);
    void save();
    PrintObject* current();

    QString m_path;
    PrintTemplate m_form;
    FormCanvas* m_canvas;
    QScrollArea* m_scroll;
    QListWidget* m_list;
    QDoubleSpinBox *m_paperW, *m_paperH, *m_offsetX, *m_offsetY;
    QDoubleSpinBox *m_left, *m_top, *m_width, *m_height, *m_size;
    QFontComboBox* m_font;
    QComboBox* m_align;
    QCheckBox *m_bold, *m_wrap, *m_fit;
    QLineEdit* m_text;
    QPushButton *m_add, *m_delete;
    bool m_showing = false;
};

// What the windows' "修改模板" buttons do: the information text first (a box "提示"),
// then the editor on the form's file. True when the user saved. A file that is no
// form of ours is reported naming the file, and nothing opens.
bool editForm(QWidget* parent, const QString& path, const QString& infoText);

} // namespace qv::print
