#pragma once
// The event editor of the schedule window: description, times, category, alarm
// and repetition of one event. It saves the event itself on OK.
#include "ScheduleRules.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
namespace qv::ui {
class DateBox;
}

class TDlgEventEdit : public QDialog {
    Q_OBJECT
public:
    TDlgEventEdit(const QSqlDatabase& db, QWidget* parent = nullptr);

    // Fills the controls from an event; an event without id is added on OK.
    void setEvent(const qv::sched::Event& ev);
    // The event as the controls give it (the stored fields the editor does not
    // show are kept).
    qv::sched::Event event() const;
    // The saved event after OK.
    const qv::sched::Event& saved() const { return m_event; }
    // Whether the event was deleted ("删除(&D)" answered yes); the dialog then
    // ends Accepted, as the store changed.
    bool deleted() const { return m_deleted; }

    // The question before an event is deleted, here and in the schedule's views.
    static QString deleteQuestion();

    // The texts of the repetition list, by repeat code 0 to 7.
    static QStringList repeatNames();

protected:
    // QWidget's event handler, beside the event (of the schedule) above
    using QDialog::event;

private:
    void BB_OKClick();
    void BB_DeleteClick();
    void updateEnabled();

    QSqlDatabase m_db;
    qv::sched::Event m_event;
    bool m_deleted = false;
    QPushButton* m_delete;
    QLineEdit* m_description;
    qv::ui::DateBox* m_start;
    qv::ui::DateBox* m_end;
    QCheckBox* m_allDay;
    QComboBox* m_category;
    QCheckBox* m_alarm;
    QSpinBox* m_advance;
    QComboBox* m_advanceType;
    QComboBox* m_repeat;
    QSpinBox* m_interval;
    QCheckBox* m_hasRangeEnd;
    qv::ui::DateBox* m_rangeEnd;
    QPlainTextEdit* m_notes;
};
