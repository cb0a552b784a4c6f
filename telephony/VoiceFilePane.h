#pragma once
// The voice-file panel of the dialing windows (TFDialUp, TFAutoDial): a prepared
// voice file played into a call, "播放(&P)"/"停止(&P)", "选择语音文件" and the progress
// gauge. The chosen file is kept as the whole text of a file in the program folder
// (the dialing window's playfile.ini, the batch dialer's autoplay.ini).
#include <QObject>
#include <QString>

#include <memory>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace qv::tel {

class FilePlayer;

class VoiceFilePane : public QObject {
    Q_OBJECT
public:
    // Builds the panel "pnlVoice" in owner (E_voiceFile, btnVoicePlay, btnVoiceFile,
    // pbVoice, the timer tmrVoice) and shows the file that iniFile (a name in the
    // program folder) holds.
    VoiceFilePane(QWidget* owner, const QString& iniFile);
    ~VoiceFilePane() override;

    QGroupBox* box() const { return m_box; }
    QLineEdit* fileEdit() const { return m_file; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* chooseButton() const { return m_choose; }
    QProgressBar* gauge() const { return m_gauge; }
    QTimer* timer() const { return m_timer; }

    bool playing() const { return m_playing; }
    // Plays the file; "请选择语音文件。" or "语音文件不存在。" when there is none to play.
    bool start();
    void stop();
    // "播放(&P)": stops a playing file, else plays.
    void toggle();
    // "选择语音文件": the player lets go of the old file; the new one is kept.
    void choose();
    void showProgress();

private:
    QWidget* m_owner;
    QString m_iniFile;
    QGroupBox* m_box = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_choose = nullptr;
    QProgressBar* m_gauge = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<FilePlayer> m_player; // made at the first play
    bool m_playing = false;
};

} // namespace qv::tel
