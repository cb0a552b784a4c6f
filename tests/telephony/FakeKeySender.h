#pragma once
// Another program's window as the number grab sees it: a title, a selection and the
// whole text. Ctrl+C copies the selection (after Ctrl+A the whole text) to the
// clipboard, the click drops the selection. Without keys nothing is copied.
#include "KeySender.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

namespace qvtest {

struct ForeignWindow {
    bool present = true;
    bool keys = true; // XTest there
    QString title = QStringLiteral("网页 - 浏览器");
    QString selection;
    QString whole;
    bool allSelected = false;
    QStringList sent; // "Ctrl+C", "Ctrl+A", "click"
};

class FakeKeySender : public qv::desktop::KeySender {
public:
    explicit FakeKeySender(ForeignWindow* w) : m_w(w) {}
    bool canSend() const override { return m_w->keys; }
    std::optional<qv::desktop::ForegroundWindow> foreground() override
    {
        if (!m_w->present)
            return std::nullopt;
        return qv::desktop::ForegroundWindow{42, m_w->title};
    }
    void sendCtrlKey(char letter) override
    {
        m_w->sent << QStringLiteral("Ctrl+") + QChar::fromLatin1(letter);
        if (letter == 'A')
            m_w->allSelected = true;
        if (letter == 'C') {
            const QString copied = m_w->allSelected ? m_w->whole : m_w->selection;
            if (!copied.isEmpty())
                QGuiApplication::clipboard()->setText(copied);
        }
    }
    void clickAtPointer() override
    {
        m_w->sent << QStringLiteral("click");
        m_w->allSelected = false;
    }

private:
    ForeignWindow* m_w;
};

} // namespace qvtest
