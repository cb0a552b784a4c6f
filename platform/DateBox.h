#pragma once
// The date box of every window: one line of text with a drop-down calendar.
//
//     auto* birth = qv::ui::makeDateBox(page, "DBDE_birth", u"公历生日"_s);
//     auto* next = qv::ui::makeDateBox(this, "cxDBDE_next", u"下次联系日期"_s, qv::ui::DateBox::Kind::DateTime);
//     ...
//     if (!qv::ui::DateBox::checkAll(this)) return; // at the save, before reading any value
//
// Its value is a date (or a date and time), or nothing: an empty box is a real
// state, read back as an invalid QDate/QDateTime. Typed text (yyyy-MM-dd, yyyy-M-d,
// with '/' or '.' as well, and a time "H:mm" or "H:mm:ss" in a date-time box) is
// taken on Tab and Enter and before a save (checkAll); text that is no date is
// refused with "<field>不是有效的日期，请重新输入。" and the focus stays in the box.
// The calendar shows Chinese month and day names and opens at the box's date, or
// at today when the box is empty.
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <optional>

class QCalendarWidget;
class QFrame;

namespace qv::ui {

class DateBox : public QLineEdit {
    Q_OBJECT
public:
    enum class Kind { Date, DateTime };

    explicit DateBox(QWidget* parent = nullptr, Kind kind = Kind::Date);

    Kind kind() const { return m_kind; }
    // The name the refusal message gives ("公历生日").
    void setFieldName(const QString& name) { m_fieldName = name; }
    QString fieldName() const { return m_fieldName; }
    // A required box refuses to be empty at the check.
    void setRequired(bool on) { m_required = on; }
    // How the value is shown: "yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss" in a date-time box.
    void setDisplayFormat(const QString& format);

    // The value last taken; invalid when the box is empty. A date box gives 00:00.
    QDateTime dateTime() const { return m_value; }
    QDate date() const { return m_value.date(); }
    bool isEmpty() const { return !m_value.isValid(); }
    // Sets the value from the program (an invalid value empties the box); no dateEdited.
    void setDateTime(const QDateTime& value);
    void setDate(const QDate& date);
    // What a save stores for a value loaded as loaded: loaded itself while the box still
    // shows its day (a date box keeps the stored time of day), else the value shown.
    QDateTime dateTimeOr(const QDateTime& loaded) const;

    // Takes the typed text as the value when it is empty or a date; false (the value
    // unchanged) when it is not.
    bool commitText();
    // commitText, and when the text is refused or a required box is empty: the
    // message naming the field, the box's page shown and the focus in the box.
    bool check();
    // check() of every date box inside the window, in the order of the focus chain;
    // false at the first refusal.
    static bool checkAll(QWidget* window);

    // Reads a typed text: nullopt when it is no date of that kind; an invalid
    // QDateTime for an empty text.
    static std::optional<QDateTime> parse(const QString& text, Kind kind);
    // The same reading as a date and a time of day (00:00 when none was typed),
    // without a time zone; an invalid date for an empty text.
    struct Parts {
        QDate date;
        QTime time;
    };
    static std::optional<Parts> parseParts(QStringView text, Kind kind);

    // The drop-down calendar (created on first use).
    void showCalendar();
    QCalendarWidget* calendar() const { return m_calendar; }
    QFrame* calendarPopup() const { return m_popup; }

signals:
    // Every change of the value, from the program or the user.
    void dateTimeChanged(const QDateTime& value);
    void dateChanged(const QDate& date);
    // Changes by the user only: a typed date taken, a day picked, the box cleared.
    void dateEdited(const QDateTime& value);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QString textOf(const QDateTime& value) const;
    void setValue(const QDateTime& value, bool byUser);
    void refuse();
    void pick(const QDate& day);

    Kind m_kind;
    QString m_format;
    QString m_fieldName;
    bool m_required = false;
    QDateTime m_value;
    QPointer<QFrame> m_popup;
    QCalendarWidget* m_calendar = nullptr;
};

// A named date box with the field name its message gives.
DateBox* makeDateBox(QWidget* parent, const char* objectName, const QString& fieldName,
                     DateBox::Kind kind = DateBox::Kind::Date);

} // namespace qv::ui
