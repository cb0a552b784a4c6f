#include "BoxHint.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::ui {

void showBoxHint(QWidget* box, const QString& reason)
{
    if (!box)
        return;
    QWidget* top = box->window();
    const QString name = box->objectName() + u"_hint"_s;
    auto* hint = top->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
    if (!hint) {
        hint = new QLabel(top);
        hint->setObjectName(name);
        hint->setStyleSheet(u"QLabel { background: #ffffe1; color: black; border: 1px solid #767676; "
                            u"padding: 1px 3px; }"_s);
        auto* expiry = new QTimer(hint);
        expiry->setObjectName(u"expiry"_s);
        expiry->setSingleShot(true);
        expiry->setInterval(4000);
        QObject::connect(expiry, &QTimer::timeout, hint, &QWidget::hide);
        if (auto* line = qobject_cast<QLineEdit*>(box)) {
            QObject::connect(line, &QLineEdit::textEdited, hint, &QWidget::hide);
            QObject::connect(line, &QLineEdit::editingFinished, hint, &QWidget::hide);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
            // a paste shows its hint after its own change: the next change is the user's
            QObject::connect(plain, &QPlainTextEdit::textChanged, hint, &QWidget::hide);
        }
        QObject::connect(box, &QObject::destroyed, hint, &QObject::deleteLater);
    }
    hint->setText(reason);
    hint->adjustSize();
    hint->move(box->mapTo(top, QPoint(0, box->height())));
    hint->raise();
    hint->show();
    hint->findChild<QTimer*>(u"expiry"_s)->start();
}

QString pasteCutText(int most)
{
    return u"粘贴的文字太长，只粘贴了前面的部分：此处最多 %1 个字。"_s.arg(most);
}

} // namespace qv::ui
