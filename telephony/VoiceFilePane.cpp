/*
 * Plays one chosen voice file through the media backend and shows how far it has got. The player
 * is made at the first start() and kept until another file is chosen, while a one-second timer
 * moves the gauge. m_playing decides what toggle() does and whether a failure reported late still
 * counts. The player's reports come back through the event queue and end in stop(), the same path
 * as the button.
 */
#include "VoiceFilePane.h"

#include "MediaBackend.h"

#include "AppPaths.h"
#include "CodePage.h"
#include "FileChooser.h"
#include "MsgBox.h"
#include "PrivateFiles.h"
#include "Report.h"
#include "WindowKit.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::tel {

VoiceFilePane::VoiceFilePane(QWidget* owner, const QString& iniFile)
    : QObject(owner), m_owner(owner), m_iniFile(qv::programFolder() + iniFile)
{
    using qv::ui::make;
    m_box = make<QGroupBox>(owner, "pnlVoice", u"语音文件"_s);
    m_file = make<QLineEdit>(m_box, "E_voiceFile");
    m_file->setReadOnly(true);
    m_play = make<QPushButton>(m_box, "btnVoicePlay", u"播放(&P)"_s);
    m_choose = make<QPushButton>(m_box, "btnVoiceFile", u"选择语音文件"_s);
    m_gauge = make<QProgressBar>(m_box, "pbVoice");
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setMaximumHeight(10);
    m_gauge->setTextVisible(false);
    auto* layout = new QGridLayout(m_box);
    layout->addWidget(m_file, 0, 0, 1, 2);
    layout->addWidget(m_play, 1, 0);
    layout->addWidget(m_choose, 1, 1);
    layout->addWidget(m_gauge, 2, 0, 1, 2);
    m_timer = new QTimer(owner);
    m_timer->setObjectName(u"tmrVoice"_s);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &VoiceFilePane::showProgress);
    connect(m_play, &QPushButton::clicked, this, &VoiceFilePane::toggle);
    connect(m_choose, &QPushButton::clicked, this, &VoiceFilePane::choose);
    // The whole content is the path. If the file can't be opened, the field stays empty and
    // start() asks for a voice file.
    if (QFile f(m_iniFile); f.open(QIODevice::ReadOnly))
        m_file->setText(qv::fromCodePage(f.readAll()).trimmed());
}

VoiceFilePane::~VoiceFilePane() = default;

bool VoiceFilePane::start()
{
    const QString file = m_file->text().trimmed();
    if (file.isEmpty()) {
        qv::hintWarning(u"请选择语音文件。"_s, m_owner);
        return false;
    }
    if (!QFile::exists(file)) {
        qv::hintWarning(u"语音文件不存在。"_s, m_owner);
        return false;
    }
    // The callbacks are bound once, when the player is made, so repeated plays don't stack them
    // up.
    if (!m_player) {
        m_player = media().filePlayer();
        // reported through the queue: the player may tell while it is still in play()
        m_player->onEnded([this] { QMetaObject::invokeMethod(this, [this] { stop(); }, Qt::QueuedConnection); });
        m_player->onFailed([this](const QString& text) {
            QMetaObject::invokeMethod(
                this,
                [this, text] {
                    // Drops a failure that was queued before the user stopped the file, so no
                    // error box appears for it.
                    if (!m_playing)
                        return;
                    stop();
                    qv::hintError(u"播放出错提示："_s + text, m_owner);
                },
                Qt::QueuedConnection);
        });
    }
    m_playing = true;
    m_player->play(file);
    m_gauge->setValue(0);
    m_timer->start();
    m_play->setText(u"停止(&P)"_s);
    return true;
}

void VoiceFilePane::stop()
{
    // Makes repeated calls harmless, such as an end report that arrives after the button was
    // pressed. The gauge keeps its last value until the next start().
    if (!m_playing)
        return;
    m_playing = false;
    m_timer->stop();
    if (m_player)
        m_player->stop();
    m_play->setText(u"播放(&P)"_s);
}

void VoiceFilePane::toggle()
{
    if (m_playing)
        stop();
    else
        start();
}

void VoiceFilePane::choose()
{
    const QString file =
        qv::chooseFile(m_owner, qv::FileQuestion::open(u"音频文件 (*.wav *.wma *.mp3)"_s, u"选择语音文件"_s)).path;
    if (file.isEmpty())
        return;
    stop();
    m_player.reset();
    m_file->setText(file);
    // If the write fails, the new file is still used in this window, but the next one shows the
    // old path.
    if (!qv::writePrivateFile(m_iniFile, qv::toCodePage(file)))
        qCWarning(lcTelephony).noquote() << m_iniFile << "not written";
}

void VoiceFilePane::showProgress()
{
    // The duration can be 0 until the file is loaded, and dividing by it must be avoided.
    if (!m_player || m_player->duration() <= 0)
        return;
    // Multiplies before dividing because both are integers: 1500 of 6000 gives 150000 / 6000 = 25,
    // whereas 1500 / 6000 would give 0.
    m_gauge->setValue(static_cast<int>(100 * m_player->position() / m_player->duration()));
}

} // namespace qv::tel
