#pragma once
// "编辑短信库": the editor of one SMS template, with the class it belongs to and the
// length counter of the text. Its result is OK once a save went through, whatever
// way it closes; it frees itself when closed.
#include "SmsLibRules.h"
#include <QDialog>
#include <optional>
#include <memory>

class TFEditSmsLib : public QDialog {
    Q_OBJECT
public:
    explicit TFEditSmsLib(QWidget* parent = nullptr);
    ~TFEditSmsLib() override;

    // The class of a new template (before "新增(&A)").
    void setTypeid(int iTypeid) { m_typeId = iTypeid; }
    // Opens the template with that SmsID; "新增(&A)" is disabled. False when the
    // template could not be read (the reason was shown) or is gone: the opener shows no
    // window then.
    bool EditState(const QString& userTableId);
    int smsId() const { return m_smsId; }

public slots:
    void BB_addClick();
    void BB_saveClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void loadClasses();
    void selectClass(int classId);
    struct Controls;
    std::unique_ptr<Controls> d;
    int m_typeId = 0;
    int m_smsId = -1;
    std::optional<qv::smslib::SmsTemplate> m_loaded; // the template as loaded or last saved
    bool m_changed = false;
};
