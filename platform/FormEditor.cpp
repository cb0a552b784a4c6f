/*
 * Lets the user edit a print form on a scaled drawing of its page and in the controls beside it,
 * both working on the one PrintTemplate the dialog holds. The canvas owns the selection: list and
 * buttons go through it, and its signals bring the controls up to date. Edits in the controls
 * write the form and repaint the canvas. While the code itself fills the controls m_showing is
 * raised, so that their change signals do not come back as edits. The form goes to saveForm() only
 * from save(), so cancelling drops the edits.
 */
#include "FormEditor.h"

#include "MsgBox.h"
#include "Report.h"
#include "WindowKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::print {

using namespace Qt::StringLiterals;

namespace {

constexpr double kPad = 12;        // grey border around the sheet, px
// A point is 1/72 inch: 12 points are 12 * 25.4 / 72 = 4.23 mm, drawn 15 pixels high at 3.5 pixels
// a millimetre.
constexpr double kMmPerPoint = 25.4 / 72;
constexpr double kHandle = 7;      // the resize handle, px

// The object's row in the list: its kind, then a field's name or the first segment of a text. A
// text without segments shows the bare kind, since front() must not be called on an empty list.
QString objectLabel(const PrintObject& o)
{
    switch (o.kind) {
    case ObjectKind::Field:
        return u"字段 "_s + o.name;
    case ObjectKind::Text:
        return u"文本 "_s + (o.segments.isEmpty() ? QString() : o.segments.front().text);
    case ObjectKind::Line:
        return u"线条"_s;
    case ObjectKind::Frame:
        return u"方框"_s;
    }
    return {};
}

} // namespace

// Keeps a reference, not a copy: the form must outlive the canvas, and what the editor changes in
// it is seen here at the next repaint.
FormCanvas::FormCanvas(PrintTemplate& form, QWidget* parent) : QWidget(parent), m_form(form)
{
    // Without a focus policy the arrow keys and Delete would not reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    pageChanged();
}

// The sheet in millimetres times the scale, plus the border on both sides. A sheet 210 mm wide at
// scale 3.5 takes 735 + 24 = 759 pixels.
QSize FormCanvas::sizeHint() const
{
    return QSize(int(m_form.page.sheetWidth() * m_scale + 2 * kPad), int(m_form.page.sheetHeight() * m_scale + 2 * kPad));
}

// Takes the smaller of the two ratios, so that width and height both fit, with 20 pixels to spare.
// For a 210 by 297 sheet in 800 by 600 pixels they are 756 / 210 = 3.6 and 556 / 297 = 1.87; the
// lower limit lifts the result to 2, and the page is then scrolled.
void FormCanvas::fitInto(QSize room)
{
    const double w = m_form.page.sheetWidth(), h = m_form.page.sheetHeight();
    // Both are divisors below; a sheet without an extent keeps the old scale.
    if (w <= 0 || h <= 0)
        return;
    m_scale = qBound(2.0, qMin((room.width() - 2 * kPad - 20) / w, (room.height() - 2 * kPad - 20) / h), 8.0);
    pageChanged();
}

// The scroll area centres or scrolls by the widget's size, so this must follow each change of
// scale or paper. update() is needed too, because an unchanged size alone brings no repaint.
void FormCanvas::pageChanged()
{
    setFixedSize(sizeHint());
    update();
}

// Form coordinates start at the margins' corner, so the margin is added before scaling and the
// grey border after it. With a left margin of 10, x = 5 at scale 4 lands on 12 + 15 * 4 = 72.
QPointF FormCanvas::toPixel(QPointF mm) const
{
    return {kPad + (m_form.page.left + mm.x()) * m_scale, kPad + (m_form.page.top + mm.y()) * m_scale};
}

// The inverse of toPixel(): pixel 72 gives (72 - 12) / 4 - 10 = 5. Points left of or above the
// printable area come out negative.
QPointF FormCanvas::toMm(QPointF px) const
{
    return {(px.x() - kPad) / m_scale - m_form.page.left, (px.y() - kPad) / m_scale - m_form.page.top};
}

// An index outside the form becomes -1, nothing selected. An unchanged index ends without a
// signal, which stops list and canvas from selecting each other in a circle.
void FormCanvas::select(int index)
{
    if (index < -1 || index >= int(m_form.form.size()))
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    update();
    emit selectionChanged(index);
}

// Centred on the lower right corner and measured in pixels, so the handle keeps its size at each
// scale. The index is checked against the form's size because the form can be changed from outside
// the canvas.
QRectF FormCanvas::handleRect() const
{
    if (m_selected < 0 || m_selected >= int(m_form.form.size()))
        return {};
    const QRectF b = objectBounds(m_form.form[size_t(m_selected)]);
    const QPointF corner = toPixel(b.bottomRight());
    return QRectF(corner - QPointF(kHandle / 2, kHandle / 2), QSizeF(kHandle, kHandle));
}

// Paints from back to front: border, sheet, margins, then the objects in the form's order, so that
// a later object covers an earlier one.
void FormCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QRectF sheet(kPad, kPad, m_form.page.sheetWidth() * m_scale, m_form.page.sheetHeight() * m_scale);
    p.fillRect(sheet, Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(sheet);
    const PageSetup& pg = m_form.page;
    // The dotted line marks the printable area; without margins it would only repeat the sheet's
    // edge.
    if (pg.left > 0 || pg.top > 0 || pg.right > 0 || pg.bottom > 0) {
        p.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
        p.drawRect(QRectF(toPixel({0, 0}), toPixel({pg.sheetWidth() - pg.left - pg.right,
                                                    pg.sheetHeight() - pg.top - pg.bottom})));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont labelFont = font();
    labelFont.setPixelSize(10);
    for (size_t i = 0; i < m_form.form.size(); ++i) {
        const PrintObject& o = m_form.form[i];
        const QRectF box(toPixel(objectBounds(o).topLeft()), toPixel(objectBounds(o).bottomRight()));
        if (o.kind == ObjectKind::Line) {
            // The pen is in millimetres: 0.2 mm at scale 3.5 would be 0.7 pixels, so one pixel is
            // the least drawn.
            p.setPen(QPen(Qt::black, qMax(1.0, o.pen * m_scale)));
            p.drawLine(toPixel({o.x, o.y}), toPixel({o.x + o.w, o.y + o.h}));
        } else if (o.kind == ObjectKind::Frame) {
            p.setPen(QPen(Qt::black, qMax(1.0, o.pen * m_scale)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
        } else {
            const bool field = o.kind == ObjectKind::Field;
            QFont f(o.font.isEmpty() ? u"SimSun"_s : o.font);
            // Points become pixels by way of millimetres, so the text keeps its proportion to the
            // page at each scale. setPixelSize() needs a value above zero, hence the lower limit.
            f.setPixelSize(qMax(1, qRound(o.size * kMmPerPoint * m_scale)));
            f.setBold(o.bold);
            const QString text = field ? fieldSample(o) : (o.segments.isEmpty() ? QString() : o.segments.front().text);
            if (field)
                p.fillRect(box, QColor(225, 238, 255));
            p.setPen(QPen(field ? QColor(40, 90, 200) : Qt::gray, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            p.setFont(f);
            p.setPen(field ? QColor(60, 60, 60) : Qt::black);
            // The clip holds a long text inside its box. restore() must lift it before the name's
            // tab is drawn, because the tab lies above the box.
            p.save();
            p.setClipRect(box);
            const QRectF inner = box.adjusted(0.5 * m_scale, 0, -0.5 * m_scale, 0);
            p.drawText(inner, o.align | (o.wrap ? Qt::TextWordWrap : Qt::TextSingleLine), text);
            p.restore();
            if (field) {
                // the field's name on a tab above its box's top left corner
                p.setFont(labelFont);
                const QFontMetricsF fm(labelFont);
                const QRectF tab(box.left(), box.top() - fm.height(), fm.horizontalAdvance(o.name) + 6, fm.height());
                p.fillRect(tab, QColor(40, 90, 200));
                p.setPen(Qt::white);
                p.drawText(tab, Qt::AlignCenter, o.name);
            }
        }
        if (int(i) == m_selected) {
            p.setPen(QPen(Qt::red, 1.5));
            p.setBrush(Qt::NoBrush);
            // Two pixels outside the box, so that the object's own outline stays visible.
            p.drawRect(box.adjusted(-2, -2, 2, 2));
            p.fillRect(handleRect(), Qt::red);
        }
    }
}

// Starts a drag. The selected object's handle is tried before the hit test, because it lies partly
// outside the box, where the test could find another object or none. The press point and the
// bounds at that moment are kept, and each later move is worked out from them.
void FormCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressMm = toMm(event->position());
    if (m_selected >= 0 && handleRect().adjusted(-2, -2, 2, 2).contains(event->position())) {
        m_drag = Drag::Resize;
    } else {
        // The tolerance is in millimetres: three pixels at the present scale plus half a
        // millimetre, which is 3 / 4 + 0.5 = 1.25 at scale 4.
        select(hitTest(m_form, m_pressMm, 3 / m_scale + 0.5));
        m_drag = m_selected >= 0 ? Drag::Move : Drag::None;
    }
    // Read after select(), so that the bounds are those of the object just chosen.
    if (m_selected >= 0)
        m_startBounds = objectBounds(m_form.form[size_t(m_selected)]);
}

// Applies the whole way since the press to the starting bounds, not the last step to the present
// ones, so that rounding or limits met on the way do not add up. A box 40 mm wide whose handle is
// dragged 20 pixels right at scale 4 is asked to be 45 mm wide.
void FormCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag == Drag::None || m_selected < 0)
        return;
    const QPointF by = toMm(event->position()) - m_pressMm;
    if (m_drag == Drag::Move)
        moveObjectTo(m_form, m_selected, m_startBounds.topLeft() + by);
    else
        resizeObject(m_form, m_selected, m_startBounds.width() + by.x(), m_startBounds.height() + by.y());
    update();
    emit objectChanged(m_selected);
}

void FormCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // The pointer may have travelled since the last move event, so the release point counts as one
    // more move.
    if (m_drag != Drag::None && event->button() == Qt::LeftButton)
        mouseMoveEvent(event);
    m_drag = Drag::None;
}

// nudgeObject() tells by its result whether it used the key. Delete is only announced, since the
// editor has to change its list along with the form. Other keys go to the base class, which lets
// Escape travel on to the dialog.
void FormCanvas::keyPressEvent(QKeyEvent* event)
{
    if (m_selected >= 0 && nudgeObject(m_form, m_selected, event->key(), event->modifiers().testFlag(Qt::ShiftModifier))) {
        update();
        emit objectChanged(m_selected);
        return;
    }
    if (m_selected >= 0 && event->key() == Qt::Key_Delete) {
        emit deleteRequested(m_selected);
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

QDoubleSpinBox* mmSpin(QWidget* parent, const char* name, double min, double max, const QString& suffix = u" 毫米"_s)
{
    auto* box = ui::make<QDoubleSpinBox>(parent, name);
    box->setRange(min, max);
    box->setDecimals(1);
    box->setSingleStep(kFormStep);
    box->setSuffix(suffix);
    box->setKeyboardTracking(false); // taken when typed in full, not at every digit
    return box;
}

} // namespace

// The form is taken by value and moved in, so the caller's object is not edited. m_form exists
// before the body makes the canvas that refers to it.
TFFormEditor::TFFormEditor(QWidget* parent, const QString& path, PrintTemplate form)
    : QDialog(parent), m_path(path), m_form(std::move(form))
{
    setWindowTitle(u"修改模板 - %1"_s.arg(QFileInfo(path).completeBaseName()));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* top = new QHBoxLayout(this);

    auto* scroll = m_scroll = ui::make<QScrollArea>(this, "scrPage");
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->setAlignment(Qt::AlignCenter);
    m_canvas = ui::named(new FormCanvas(m_form, scroll), "pnlPage");
    scroll->setWidget(m_canvas);
    top->addWidget(scroll, 1);

    auto* side = new QVBoxLayout;
    top->addLayout(side);

    auto* paper = ui::make<QGroupBox>(this, "gbPaper", u"纸张"_s);
    auto* pf = new QFormLayout(paper);
    m_paperW = mmSpin(paper, "edtPaperWidth", 20, 1000);
    m_paperH = mmSpin(paper, "edtPaperHeight", 20, 1000);
    m_offsetX = mmSpin(paper, "edtOffsetX", -50, 50);
    m_offsetY = mmSpin(paper, "edtOffsetY", -50, 50);
    pf->addRow(u"宽度："_s, m_paperW);
    pf->addRow(u"高度："_s, m_paperH);
    pf->addRow(u"整体右移："_s, m_offsetX);
    pf->addRow(u"整体下移："_s, m_offsetY);
    side->addWidget(paper);

    m_list = ui::make<QListWidget>(this, "lstObjects");
    m_list->setMinimumHeight(150);
    side->addWidget(m_list, 1);
    auto* edit = new QHBoxLayout;
    m_add = ui::make<QPushButton>(this, "btnAddText", u"添加文本内容"_s);
    m_delete = ui::make<QPushButton>(this, "btnDelete", u"删除"_s);
    // Otherwise Enter typed in a spin box or the text line would press a button of the dialog.
    m_add->setAutoDefault(false);
    m_delete->setAutoDefault(false);
    edit->addWidget(m_add);
    edit->addWidget(m_delete);
    side->addLayout(edit);

    auto* geo = ui::make<QGroupBox>(this, "gbGeometry", u"位置和大小"_s);
    auto* gf = new QFormLayout(geo);
    m_left = mmSpin(geo, "edtLeft", 0, 1000);
    m_top = mmSpin(geo, "edtTop", 0, 1000);
    m_width = mmSpin(geo, "edtWidth", 0, 1000);
    m_height = mmSpin(geo, "edtHeight", 0, 1000);
    gf->addRow(u"左："_s, m_left);
    gf->addRow(u"上："_s, m_top);
    gf->addRow(u"宽："_s, m_width);
    gf->addRow(u"高："_s, m_height);
    side->addWidget(geo);

    auto* text = ui::make<QGroupBox>(this, "gbFont", u"文字"_s);
    auto* tf = new QFormLayout(text);
    m_text = ui::make<QLineEdit>(text, "edtText");
    m_font = ui::make<QFontComboBox>(text, "cbbFont");
    m_size = mmSpin(text, "edtFontSize", 4, 72, u" 磅"_s);
    m_bold = ui::make<QCheckBox>(text, "chkBold", u"粗体"_s);
    m_align = ui::make<QComboBox>(text, "cbbAlign");
    m_align->addItems({u"左对齐"_s, u"居中"_s, u"右对齐"_s});
    m_wrap = ui::make<QCheckBox>(text, "chkWrap", u"自动换行"_s);
    m_fit = ui::make<QCheckBox>(text, "chkFit", u"缩小字体以适应"_s);
    tf->addRow(u"内容："_s, m_text);
    tf->addRow(u"字体："_s, m_font);
    tf->addRow(u"字号："_s, m_size);
    tf->addRow(u"对齐："_s, m_align);
    tf->addRow(m_bold);
    tf->addRow(m_wrap);
    tf->addRow(m_fit);
    side->addWidget(text);

    auto* hint = ui::make<QLabel>(this, "lblHint",
                                  u"拖动对象或用方向键移动（每次 0.5 毫米，按住 Shift 每次 5 毫米），拖动右下角红点改变大小。"_s);
    hint->setWordWrap(true);
    side->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* save = ui::make<QPushButton>(this, "BB_save", u"保存"_s);
    auto* cancel = ui::make<QPushButton>(this, "BB_cancel", u"取消"_s);
    save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    side->addLayout(buttons);

    // Filled before the signals are connected, so that opening the dialog does not count as
    // editing the paper.
    m_showing = true;
    m_paperW->setValue(m_form.page.width);
    m_paperH->setValue(m_form.page.height);
    m_offsetX->setValue(m_form.offsetX);
    m_offsetY->setValue(m_form.offsetY);
    m_showing = false;

    // A selection made on the page goes to the list and then to the controls. m_showing keeps
    // setCurrentRow() from selecting on the canvas again; it is lowered first because
    // showSelected() raises it itself.
    connect(m_canvas, &FormCanvas::selectionChanged, this, [this](int index) {
        m_showing = true;
        m_list->setCurrentRow(index);
        m_showing = false;
        showSelected();
    });
    connect(m_canvas, &FormCanvas::objectChanged, this, &TFFormEditor::showSelected);
    connect(m_canvas, &FormCanvas::deleteRequested, this, &TFFormEditor::deleteSelected);
    // Clearing the list in refreshList() also reports a row change; without the test that would
    // drop the canvas's selection.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showing)
            m_canvas->select(row);
    });
    for (QDoubleSpinBox* box : {m_left, m_top, m_width, m_height})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TFFormEditor::geometryTyped);
    for (QDoubleSpinBox* box : {m_paperW, m_paperH, m_offsetX, m_offsetY})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TFFormEditor::paperEdited);
    // each control changes its own property of the selected box, nothing else
    connect(m_size, &QDoubleSpinBox::valueChanged, this, [this](double v) { changeText([v](PrintObject& o) { o.size = v; }); });
    connect(m_font, &QFontComboBox::currentFontChanged, this,
            [this](const QFont& f) { changeText([&f](PrintObject& o) { o.font = f.family(); }); });
    connect(m_align, &QComboBox::currentIndexChanged, this, [this](int i) {
        changeText([i](PrintObject& o) {
            // Only the horizontal part is replaced; the vertical bits of the old value are kept.
            o.align = (o.align & Qt::AlignVertical_Mask) |
                      (i == 1 ? Qt::AlignHCenter : i == 2 ? Qt::AlignRight : Qt::AlignLeft);
        });
    });
    connect(m_bold, &QCheckBox::toggled, this, [this](bool on) { changeText([on](PrintObject& o) { o.bold = on; }); });
    connect(m_wrap, &QCheckBox::toggled, this, [this](bool on) { changeText([on](PrintObject& o) { o.wrap = on; }); });
    connect(m_fit, &QCheckBox::toggled, this, [this](bool on) { changeText([on](PrintObject& o) { o.fit = on; }); });
    // textEdited comes from typing and not from setText(), so the showSelected() at the end does
    // not lead back here. The kind is tested because changeText() lets fields through as well.
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString& words) {
        const int index = m_canvas->selected();
        changeText([&](PrintObject& o) {
            if (o.kind != ObjectKind::Text)
                return;
            setStaticText(m_form, index, words);
            if (QListWidgetItem* item = m_list->item(index))
                item->setText(objectLabel(o));
        });
        showSelected(); // the box may have widened
    });
    connect(m_add, &QPushButton::clicked, this, &TFFormEditor::addText);
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(m_canvas->selected()); });
    connect(save, &QPushButton::clicked, this, &TFFormEditor::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    refreshList();
    showSelected();
    // From here on a resize of the viewport scales the page through eventFilter(), which uses
    // m_scroll and m_canvas, so both must exist by now.
    m_scroll->viewport()->installEventFilter(this);
    resize(1200, 700);
}

// The pointer leads into the form's own list of objects: do not keep it past a call that adds or
// deletes one.
PrintObject* TFFormEditor::current()
{
    const int i = m_canvas->selected();
    return i >= 0 && i < int(m_form.form.size()) ? &m_form.form[size_t(i)] : nullptr;
}

// Row numbers are object indexes, so after an object is added or deleted the list is rebuilt in
// the form's order.
void TFFormEditor::refreshList()
{
    m_showing = true;
    m_list->clear();
    for (const PrintObject& o : m_form.form)
        m_list->addItem(objectLabel(o));
    m_list->setCurrentRow(m_canvas->selected());
    m_showing = false;
}

// Position and size are open to each kind of object, the font controls to texts and fields, the
// content to static texts. m_showing stays raised to the end: the boxes hold one decimal, and a
// width of 12.34 would otherwise be written back to the form as 12.3 just by being shown.
void TFFormEditor::showSelected()
{
    const PrintObject* o = current();
    const bool text = o && (o->kind == ObjectKind::Text || o->kind == ObjectKind::Field);
    m_showing = true;
    for (QWidget* w : std::initializer_list<QWidget*>{m_left, m_top, m_width, m_height})
        w->setEnabled(o != nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{m_font, m_size, m_bold, m_align, m_wrap, m_fit})
        w->setEnabled(text);
    m_text->setEnabled(o && o->kind == ObjectKind::Text);
    // fields stay: the windows fill them by name
    m_delete->setEnabled(o && o->kind != ObjectKind::Field);
    if (o) {
        const QRectF b = objectBounds(*o);
        m_left->setValue(b.left());
        m_top->setValue(b.top());
        m_width->setValue(b.width());
        m_height->setValue(b.height());
    }
    if (text) {
        m_font->setCurrentFont(QFont(o->font.isEmpty() ? u"SimSun"_s : o->font));
        m_size->setValue(o->size);
        m_bold->setChecked(o->bold);
        // An alignment with neither the centre nor the right bit is shown as left.
        m_align->setCurrentIndex(o->align & Qt::AlignHCenter ? 1 : o->align & Qt::AlignRight ? 2 : 0);
        m_wrap->setChecked(o->wrap);
        m_fit->setChecked(o->fit);
    }
    const QString content = o && o->kind == ObjectKind::Text && !o->segments.isEmpty() ? o->segments.front().text
                                                                                       : QString();
    // This runs after each keystroke in the same line, and setText() would put the cursor at the
    // end while the user types in the middle.
    if (m_text->text() != content)
        m_text->setText(content);
    m_showing = false;
}

// All four values are handed over together, whichever box was typed in.
void TFFormEditor::geometryTyped()
{
    if (m_showing || !current())
        return;
    setObjectRect(m_form, m_canvas->selected(), QRectF(m_left->value(), m_top->value(), m_width->value(), m_height->value()));
    m_canvas->update();
    showSelected(); // what was kept within the page
}

// The common gate of the text controls: nothing happens while they are being filled, without a
// selection, or for lines and frames. Otherwise the change is made on the object in the form
// itself.
void TFFormEditor::changeText(const std::function<void(PrintObject&)>& change)
{
    PrintObject* o = current();
    if (m_showing || !o || o->kind == ObjectKind::Line || o->kind == ObjectKind::Frame)
        return;
    change(*o);
    m_canvas->update();
}

void TFFormEditor::paperEdited()
{
    if (m_showing)
        return;
    m_form.page.width = m_paperW->value();
    m_form.page.height = m_paperH->value();
    m_form.offsetX = m_offsetX->value();
    m_form.offsetY = m_offsetY->value();
    // A new paper size calls for a new scale, and fitInto() also gives the canvas its new size.
    m_canvas->fitInto(m_scroll->viewport()->size());
}

// Only watches: the event is passed on, as the scroll area needs the resize for its own layout.
bool TFFormEditor::eventFilter(QObject* watched, QEvent* event)
{
    // the page fills the room the scroll area's viewport has
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_canvas->fitInto(m_scroll->viewport()->size());
    return QDialog::eventFilter(watched, event);
}

// The list is rebuilt before the selection, because select() is answered with setCurrentRow(),
// which needs the new row to be there. Focus and selectAll() let the first key replace the sample
// text.
void TFFormEditor::addText()
{
    const int index = addStaticText(m_form, u"文本"_s, QPointF(5, 5));
    refreshList();
    m_canvas->select(index);
    showSelected();
    m_text->setFocus();
    m_text->selectAll();
}

// When deleteObject() refuses, nothing changes here. Otherwise the selection is dropped first,
// since the old index would now name the following object, and the rows are then matched to the
// form again.
void TFFormEditor::deleteSelected(int index)
{
    if (!deleteObject(m_form, index))
        return;
    m_canvas->select(-1);
    refreshList();
    showSelected();
    m_canvas->update();
}

// Closes the dialog only once saveForm() has returned. After a PrintError it stays open with the
// edits, so that the user can try again.
void TFFormEditor::save()
{
    try {
        saveForm(m_path, m_form);
        accept();
    } catch (const PrintError& e) {
        reportError(lcApp, this, u"模板没有保存。"_s, e.text());
    }
}

// Loads before the dialog is made, so that a failing file opens no editor. An empty infoText skips
// the first box.
bool editForm(QWidget* parent, const QString& path, const QString& infoText)
{
    if (!infoText.isEmpty())
        hintInfo(infoText, parent);
    PrintTemplate form;
    try {
        form = loadForm(path);
    } catch (const PrintError& e) {
        reportError(lcApp, parent, QString(), e.text());
        return false;
    }
    ui::Modal<TFFormEditor> dlg(parent, path, std::move(form));
    return dlg.exec();
}

} // namespace qv::print
