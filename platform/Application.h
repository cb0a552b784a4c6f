#pragma once
// The application object of both programs and of the test programs. An exception
// that would leave an event handler or a slot is caught here at the last resort:
// logged and shown, so that the program goes on instead of ending. It puts the paste
// guard over every text box (PasteGuard.h), and keeps every window from being
// deleted under a modal window of its own (ModalGuard.h).
#include <QApplication>

namespace qv {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace qv
