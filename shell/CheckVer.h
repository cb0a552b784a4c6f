#pragma once
// The version check: asks the update server for its version, shows the history
// and hands over to the updater renovo, which installs the new version after this
// program has ended.
#include <QDialog>
#include <functional>
#include <memory>

namespace qv::checkver {

// What the check does to the world outside its window; tests replace it.
struct HandOver {
    // true when the system says there is no network (an unknown state goes on)
    std::function<bool()> networkDown;
    // starts the updater detached; false when it could not be started
    std::function<bool(const QString& program)> startUpdater;
    // ends the program as the exit command does, without its questions
    std::function<void()> endProgram;
    // the updater's path: renovo beside this program
    std::function<QString()> updaterPath;
};
HandOver& handOver();
void resetHandOver();

// What the check decides from the versions (blanks around them ignored): the server
// version must be a number newer than the own one.
enum class Verdict { NoUpdate, ServerUpdating, Update };
Verdict compareServerVersion(const QString& own, const QString& server);

// Registers the opener "TFCheckVer".
void registerCheckVerOpener();

} // namespace qv::checkver

class TFCheckVer : public QDialog {
    Q_OBJECT
public:
    explicit TFCheckVer(QWidget* parent = nullptr);
    ~TFCheckVer() override;

private:
    void btnBeginClick();
    void btnStopClick();
    void verIniDone(bool complete, const QString& error);
    void historyDone(bool complete, const QString& error);
    void handOver(const QString& history);
    void append(const QString& line);

    struct Controls;
    std::unique_ptr<Controls> d;
};
