#pragma once
// "编辑短信类别": the editor of one template class. Its result is OK once a save
// went through, whatever way it closes; it frees itself when closed.
#include <QDialog>
#include <optional>
#include <memory>

class TFEditSMSType : public QDialog {
    Q_OBJECT
public:
    explicit TFEditSMSType(QWidget* parent = nullptr);
    ~TFEditSMSType() override;

    // Opens the class with that ClassId; "新增(&A)" is hidden. False when the class could
    // not be read (the reason was shown) or is gone: the opener shows no window then.
    bool EditState(const QString& userTableId);
    // The class shown (after a save, the one saved); -1 for a new one not saved yet.
    int classId() const { return m_classId; }

public slots:
    void BB_addClick();
    void BB_saveClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // every way out hands back OK once something was saved
    void reject() override;

private:
    void checkNameTaken();
    struct Controls;
    std::unique_ptr<Controls> d;
    enum class Mode { Add, Edit } m_mode = Mode::Add;
    int m_classId = -1;
    std::optional<QString> m_loadedName; // the name as loaded or last saved
    bool m_changed = false;
    bool m_checking = false;
};
