// The floor of the start-up benchmark: a bare Qt Widgets program that shows a
// dialog like the login (a caption, a few labels, two boxes, two buttons) and
// nothing else.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog d;
    d.setWindowTitle(QStringLiteral("系统登录"));
    auto* form = new QFormLayout;
    auto* user = new QComboBox;
    user->addItem(QStringLiteral("admin"));
    form->addRow(QStringLiteral("用户名："), user);
    auto* pass = new QLineEdit;
    pass->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码："), pass);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("确定(&O)")));
    buttons->addWidget(new QPushButton(QStringLiteral("退出(&X)")));
    auto* all = new QVBoxLayout(&d);
    all->addLayout(form);
    all->addLayout(buttons);
    return d.exec();
}
