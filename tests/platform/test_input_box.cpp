// The password box: the input shown as "*", its buttons, and a cancel told from an
// empty text.
#include "InputBox.h"
#include "TestKit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Runs the real modal password box and answers it from a timer callback queued beforehand, because
// the call under test returns only once the box is closed. The callback records what the box
// shows, puts in the text and accepts or rejects; the checks follow after the return. A second
// part swaps the box for a responder, which the teardown clears again.
class PasswordBoxTest : public qvtest::ProgramFolderTest {
protected:
    void TearDown() override
    {
        qv::clearInputBoxResponder();
        ProgramFolderTest::TearDown();
    }
};

TEST_F(PasswordBoxTest, TheBoxHidesTheInputAndTellsACancelFromAnEmptyText)
{
    struct Case {
        QString typed;
        bool ok;
        std::optional<QString> result;
    };
    // Accepting an empty text must give an empty string, while rejecting must give no value even
    // though "8899" stands in the field.
    for (const Case& c : {Case{u"8899"_s, true, u"8899"_s}, Case{QString(), true, QString()},
                          Case{u"8899"_s, false, std::nullopt}}) {
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QStringList buttons;
        QString caption;
        // Queued before the box opens, so that it fires inside the box's own event loop; its
        // captures by reference hold because the call below is still running then.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            caption = d->windowTitle();
            auto* edit = d->findChild<QLineEdit*>();
            ASSERT_TRUE(edit);
            echo = edit->echoMode();
            for (QPushButton* b : d->findChildren<QPushButton*>())
                buttons << b->text();
            d->setTextValue(c.typed);
            if (c.ok)
                d->accept();
            else
                d->reject();
        });
        EXPECT_EQ(qv::passwordBox(u"密码验证"_s, u"请输入密码："_s), c.result);
        EXPECT_EQ(caption, u"密码验证"_s);
        EXPECT_EQ(echo, QLineEdit::Password);
        // Sorted so that the check does not depend on the order in which the buttons are found.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{u"取消(&C)"_s, u"确定(&O)"_s}));
    }
    // a responder answers instead, told that it is a password
    bool password = false;
    qv::setInputBoxResponder([&](const qv::InputBoxCall& call) -> std::optional<QString> {
        password = call.password;
        return std::nullopt;
    });
    EXPECT_EQ(qv::passwordBox(u"密码验证"_s, u"请输入密码："_s), std::nullopt);
    EXPECT_TRUE(password);
}

} // namespace
