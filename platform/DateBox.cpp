#include "DateBox.h"

#include "Clock.h"
#include "MsgBox.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::ui {

namespace {

// A small calendar sheet for the box's drop-down button.
QIcon calendarIcon(const QPalette& pal)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = pal.color(QPalette::Text);
    p.setPen(ink);
    p.setBrush(pal.color(QPalette::Base));
    p.drawRect(1, 3, 13, 11);
    p.fillRect(1, 3, 14, 3, ink);
    p.drawLine(4, 1, 4, 4);
    p.drawLine(11, 1, 11, 4);
    for (int y = 8; y <= 12; y += 3)
        for (int x = 3; x <= 12; x += 3)
            p.fillRect(x, y, 2, 2, ink);
    return QIcon(pm);
}

const QLocale& chinese()
{
    static const QLocale zh(QLocale::Chinese, QLocale::China);
    return zh;
}

} // namespace

DateBox::DateBox(QWidget* parent, Kind kind)
    : QLineEdit(parent), m_kind(kind),
      m_format(kind == Kind::Date ? u"yyyy-MM-dd"_s : u"yyyy-MM-dd HH:mm:ss"_s)
{
    setPlaceholderText(kind == Kind::Date ? u"年-月-日"_s : u"年-月-日 时:分"_s);
    QAction* drop = addAction(calendarIcon(palette()), QLineEdit::TrailingPosition);
    drop->setObjectName(u"actCalendar"_s);
    drop->setToolTip(u"日历"_s);
    connect(drop, &QAction::triggered, this, &DateBox::showCalendar);
}

void DateBox::setDisplayFormat(const QString& format)
{
    m_format = format;
    setText(textOf(m_value));
}

QString DateBox::textOf(const QDateTime& value) const
{
    return value.isValid() ? value.toString(m_format) : QString();
}

void DateBox::setDateTime(const QDateTime& value) { setValue(value, false); }

void DateBox::setDate(const QDate& date)
{
    setValue(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime(), false);
}

QDateTime DateBox::dateTimeOr(const QDateTime& loaded) const
{
    if (m_value.isValid() && loaded.isValid() &&
        (m_kind == Kind::Date ? m_value.date() == loaded.date() : m_value == loaded))
        return loaded;
    return m_value;
}

void DateBox::setValue(const QDateTime& value, bool byUser)
{
    QDateTime v = value.isValid() ? value : QDateTime();
    if (v.isValid() && m_kind == Kind::Date)
        v.setTime(QTime(0, 0));
    const bool changed = v != m_value || v.isValid() != m_value.isValid();
    m_value = v;
    const QString shown = textOf(v);
    if (text() != shown)
        setText(shown);
    setModified(false);
    if (!changed)
        return;
    emit dateTimeChanged(m_value);
    emit dateChanged(m_value.date());
    if (byUser)
        emit dateEdited(m_value);
}

std::optional<QDateTime> DateBox::parse(const QString& text, Kind kind)
{
    const std::optional<Parts> p = parseParts(text, kind);
    if (!p)
        return std::nullopt;
    if (!p->date.isValid())
        return QDateTime();
    return QDateTime(p->date, p->time);
}

namespace {

// The numbers of a typed date: four digits, "-", "/" or ".", one or two digits, the
// same mark, one or two digits, and optionally blanks (space, tab, line feed, vertical
// tab, form feed, return) and a time of one or two digits each ("H:m" or "H:m:s").
// Digits and blanks are ASCII only.
struct DateNumbers {
    int numbers[6] = {0, 0, 0, 0, 0, 0};
    bool hasTime = false;
};

std::optional<DateNumbers> readDateNumbers(QStringView t)
{
    DateNumbers out;
    const qsizetype n = t.size();
    qsizetype i = 0;
    // a run of digits of minDigits..maxDigits into numbers[k]
    const auto digits = [&](int k, int minDigits, int maxDigits) {
        int count = 0, value = 0;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            value = value * 10 + (t[i].unicode() - u'0');
            ++i;
            if (++count > maxDigits)
                return false;
        }
        out.numbers[k] = value;
        return count >= minDigits;
    };
    if (!digits(0, 4, 4) || i >= n)
        return std::nullopt;
    const QChar mark = t[i];
    if (mark != u'-' && mark != u'/' && mark != u'.')
        return std::nullopt;
    ++i;
    if (!digits(1, 1, 2) || i >= n || t[i] != mark)
        return std::nullopt;
    ++i;
    if (!digits(2, 1, 2))
        return std::nullopt;
    if (i < n) {
        const auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
        const qsizetype blanksFrom = i;
        while (i < n && blank(t[i]))
            ++i;
        if (i == blanksFrom || !digits(3, 1, 2) || i >= n || t[i] != u':')
            return std::nullopt;
        ++i;
        if (!digits(4, 1, 2))
            return std::nullopt;
        if (i < n) {
            if (t[i] != u':')
                return std::nullopt;
            ++i;
            if (!digits(5, 1, 2))
                return std::nullopt;
        }
        if (i < n)
            return std::nullopt;
        out.hasTime = true;
    }
    return out;
}

} // namespace

std::optional<DateBox::Parts> DateBox::parseParts(QStringView text, Kind kind)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return Parts{};
    const std::optional<DateNumbers> read = readDateNumbers(t);
    if (!read)
        return std::nullopt;
    const DateNumbers& a = *read;
    const QDate d(a.numbers[0], a.numbers[1], a.numbers[2]);
    if (!d.isValid())
        return std::nullopt;
    if (!a.hasTime)
        return Parts{d, QTime(0, 0)};
    if (kind == Kind::Date)
        return std::nullopt;
    const QTime time(a.numbers[3], a.numbers[4], a.numbers[5]);
    if (!time.isValid())
        return std::nullopt;
    return Parts{d, time};
}

bool DateBox::commitText()
{
    // the shown text of the value keeps the value (a time's seconds the format may hide)
    if (text() == textOf(m_value))
        return true;
    const std::optional<QDateTime> v = parse(text(), m_kind);
    if (!v)
        return false;
    setValue(*v, true);
    return true;
}

// A grid's cell editor (the property set by the grid kit) never shows a box itself:
// Enter, Tab and the focus leaving are the grid's, which takes the text once the view
// has closed the editor and tells a refusal then. A box's event loop inside the
// editor's own key or focus handling would resume on an editor the view may have
// deleted meanwhile.
static bool isGridCellEditor(const QObject* box) { return box->property("qvCellEditor").toBool(); }

bool DateBox::check()
{
    if (commitText() && !(m_required && isEmpty()))
        return true;
    if (!isGridCellEditor(this))
        refuse();
    return false;
}

void DateBox::refuse()
{
    // the page holding the box comes to the front, so the focus is seen
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(this))
                    tabs->setCurrentIndex(i);
    // the box runs its own event loop: the window may close and take the box with it
    const QPointer<DateBox> self(this);
    const QString name = m_fieldName.isEmpty() ? u"日期"_s : m_fieldName;
    qv::hintWarning(name + u"不是有效的日期，请重新输入。"_s, window());
    if (!self)
        return;
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

bool DateBox::checkAll(QWidget* window)
{
    QList<DateBox*> boxes = window->findChildren<DateBox*>();
    // in the order of the focus chain, so the first refusal is the first field
    QList<DateBox*> ordered;
    QWidget* w = window;
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == window)
            break;
        if (auto* b = qobject_cast<DateBox*>(w); b && boxes.removeOne(b))
            ordered << b;
    }
    ordered << boxes;
    for (DateBox* b : ordered)
        if (!isGridCellEditor(b) && !b->check()) // a grid's cell is taken by the grid's own commit
            return false;
    return true;
}

bool DateBox::focusNextPrevChild(bool next)
{
    if (isGridCellEditor(this))
        return QLineEdit::focusNextPrevChild(next);
    if (!check())
        return true; // the focus stays
    return QLineEdit::focusNextPrevChild(next);
}

void DateBox::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !isGridCellEditor(this)) {
        if (!check()) {
            e->accept();
            return;
        }
    } else if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) {
        showCalendar();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DateBox::focusOutEvent(QFocusEvent* e)
{
    // a date typed and left by the mouse is taken; other text waits for the check
    commitText();
    QLineEdit::focusOutEvent(e);
}

void DateBox::showCalendar()
{
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(u"calendarPopup"_s);
        m_popup->setFrameShape(QFrame::StyledPanel);
        m_popup->setAttribute(Qt::WA_WindowPropagation);
        auto* lay = new QVBoxLayout(m_popup);
        lay->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(u"calendar"_s);
        // Chinese month and day names whatever the system's locale
        m_calendar->setLocale(chinese());
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setGridVisible(true);
        lay->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DateBox::pick);
        connect(m_calendar, &QCalendarWidget::activated, this, &DateBox::pick);
    }
    // a typed date counts; otherwise the value, or today for an empty box
    const std::optional<QDateTime> typed = parse(text(), m_kind);
    const QDate at = typed && typed->isValid() ? typed->date() : m_value.isValid() ? m_value.date() : qv::Clock::today();
    m_calendar->setSelectedDate(at);
    m_calendar->setCurrentPage(at.year(), at.month());
    m_popup->adjustSize();
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        if (pos.y() + m_popup->height() > area.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(pos);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateBox::pick(const QDate& day)
{
    if (m_popup)
        m_popup->hide();
    // a picked day keeps the time the box holds (or typed)
    const std::optional<QDateTime> typed = parse(text(), m_kind);
    const QTime time = typed && typed->isValid() ? typed->time() : m_value.isValid() ? m_value.time() : QTime(0, 0);
    setValue(QDateTime(day, time), true);
    setFocus(Qt::PopupFocusReason);
}

DateBox* makeDateBox(QWidget* parent, const char* objectName, const QString& fieldName, DateBox::Kind kind)
{
    auto* b = new DateBox(parent, kind);
    b->setObjectName(QLatin1StringView(objectName));
    b->setFieldName(fieldName);
    return b;
}

} // namespace qv::ui
