#pragma once
// "编辑短信库": the editor of one SMS template, with the class it belongs to and the
// length counter of the text. Its result is OK once a save went through, whatever
// way it closes; it frees itself when closed. Closing it with typed text that is not
// saved asks first. An editor whose class list or template could not be read said
// why with the program's text and is not shown (loadFailed, EditState).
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
    // template or the class list could not be read (the reason was shown) or the
    // template is gone: the opener shows no window then.
    bool EditState(const QString& userTableId);
    // True when the editor was made without its class list or the last read of it
    // failed (the reason was shown): the opener of a new template shows no window then.
    bool loadFailed() const { return m_madeWithoutClasses || m_classesFailed; }
    int smsId() const { return m_smsId; }

public slots:
    void BB_addClick();
    void BB_saveClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    // Reads the class list; on a failure the list shown stays and the reason is shown.
    bool loadClasses();
    // The class chosen, 0 for none.
    int chosenClass() const;
    // Whether the class or the text differ from the template as loaded or last saved
    // (a new template: any text typed).
    bool modified() const;
    // The save of "保存(&S)": true when stored.
    bool save();
    void selectClass(int classId);
    struct Controls;
    std::unique_ptr<Controls> d;
    int m_typeId = 0;
    int m_smsId = -1;
    std::optional<qv::smslib::SmsTemplate> m_loaded; // the template as loaded or last saved
    bool m_changed = false;
    bool m_classesFailed = false;
    bool m_madeWithoutClasses = false; // an editor made so is never shown
};
