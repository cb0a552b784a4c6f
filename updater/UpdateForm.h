#pragma once
// The updater's window: downloads the version history, the signed manifest and then
// the package named by updateconfig.ini (streamed into a file, never past the
// manifest's size, hashed as it arrives), then installs the package into the
// install tree once the main program has ended.
#include "UpdateSwap.h"

#include <QString>
#include <QWidget>
#include <memory>

struct RenovoSetup {
    QString updateFolder; // holds updateconfig.ini and the downloads; ends with '/'
    QString root;         // the install tree
    QString ownVersion;   // the installed version
    qv::update::StepHook hook{};
    // the program's: update/ of the program folder, the tree above the executable
    static RenovoSetup program();
};

// How long the download of a file of up to bytes may take in all: its size at the
// slowest speed still worth waiting for (8 KiB/s), plus a minute to connect. A server
// that answers slower than that, a byte now and then, is given up with a message.
qint64 renovoTimeLimitMs(qint64 bytes);

class TFUpdateForm : public QWidget {
    Q_OBJECT
public:
    explicit TFUpdateForm(RenovoSetup setup, QWidget* parent = nullptr);
    ~TFUpdateForm() override;

    // Reads the configuration and starts the first download.
    void start();
    QString title() const;

private:
    void download(const QString& name);
    void downloaded(const QString& name);
    // Stops with the reason in the memo and the failure box.
    void refuse(const QString& reason);
    void btnBeginClick();
    void btnStopClick();
    void appendLine(const QString& line);

    struct Controls;
    std::unique_ptr<Controls> d;
};
