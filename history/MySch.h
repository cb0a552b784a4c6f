#pragma once
// The schedule window: holds the reminder store and pops up due reminders.
#include <QWidget>

class TFMySch : public QWidget {
    Q_OBJECT
public:
    explicit TFMySch(QWidget* parent = nullptr);
    ~TFMySch() override;

    // Holds reminder pop-ups back while a modal job runs.
    void setDealing(bool dealing) { m_dealing = dealing; }
    bool dealing() const { return m_dealing; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_dealing = false;
};

extern TFMySch* FMySch;
