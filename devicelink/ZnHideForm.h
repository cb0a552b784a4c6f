#pragma once
// The edge docking of a window: a moved window snaps to the top, left or right
// screen edge, and a docked one slides off that edge when the mouse leaves it,
// EdgeSpace pixels left visible, and comes back when the mouse enters that strip.
// The rules are qv::chat's plain functions; this applies them where the window
// system lets a program place its windows (X11), and does nothing on Wayland.
#include "ChatRules.h"

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

class TZnHideForm : public QObject {
    Q_OBJECT
public:
    // The served form is owner's window; throws std::runtime_error "未找到主窗体"
    // without one.
    explicit TZnHideForm(QWidget* owner);
    ~TZnHideForm() override;

    void setAutoDock(bool on);
    bool autoDock() const { return m_autoDock; }
    void setAlwaysTop(bool on);
    // The refusal text when the value is out of range (nothing changes), else empty.
    QString setEdgeSpace(int pixels);
    QString setValidSpace(int pixels);
    int edgeSpace() const { return m_edgeSpace; }
    int validSpace() const { return m_validSpace; }
    qv::chat::DockPos dockPos() const { return m_dockPos; }
    bool isHidden() const { return m_hidden; }

    // What the window's events do, callable by tests: a move to this frame rectangle,
    // the mouse leaving with the cursor there, the mouse entering.
    void moved(const QRect& frame);
    void mouseLeft(const QPoint& cursor);
    void mouseEntered();

signals:
    void dockEvent(qv::chat::DockPos pos);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QRect screenRect() const;
    void place(const QRect& frame);
    QPointer<QWidget> m_form;
    bool m_autoDock = false;
    bool m_placing = false;
    bool m_hidden = false;
    int m_edgeSpace = 3;
    int m_validSpace = 10;
    qv::chat::DockPos m_dockPos = qv::chat::DockPos::None;
    QRect m_rect;
};
