#pragma once
// The small self-closing notice: a borderless, stay-on-top label that closes itself after a delay
// or on a click. Modeless, deletes itself on close:
//   auto* b = new TFBangShow(editor); b->move(label->mapToGlobal(...)); b->SetTitle(u"正在拨号"_s, 3000); b->show();
#include <QWidget>

class QLabel;
class QTimer;

class TFBangShow : public QWidget {
    Q_OBJECT
public:
    explicit TFBangShow(QWidget* parent = nullptr);
    void SetTitle(const QString& ATitle, int ADealyMSec);
    QTimer* timer() const { return m_timer; } // tests fire it through TimerTimer()

public slots:
    void TimerTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QTimer* m_timer = nullptr;
};
