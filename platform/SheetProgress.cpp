/*
 * Maps the done and total of several stages onto one bar of 1000 steps. Each callback gives step
 * its own part: with an open first, 0 to 100, then the read to 800 and the build to 1000. step
 * opens the box at the first call, and its false tells the caller to stop.
 */
#include "SheetProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::sheet {

ReadProgressBox::ReadProgressBox(QWidget* parent) : m_parent(parent) {}

ReadProgressBox::~ReadProgressBox() { close(); }

// Deleting clears the QPointer, so a second close does nothing.
void ReadProgressBox::close() { delete m_box.data(); }

Progress ReadProgressBox::progress()
{
    // m_opens is read when the callback runs, not when it is made.
    return [this](qint64 done, qint64 total) { return step(done, total, m_opens ? kOpenPart : 0); };
}

Progress ReadProgressBox::openProgress()
{
    m_opens = true;
    return [this](qint64 done, qint64 total) { return step(done, total, 0, kOpenPart); };
}

Progress ReadProgressBox::readProgress()
{
    return [this](qint64 done, qint64 total) { return step(done, total, m_opens ? kOpenPart : 0, kReadPart); };
}

Progress ReadProgressBox::buildProgress()
{
    return [this](qint64 done, qint64 total) { return step(done, total, kReadPart, kBarSteps); };
}

bool ReadProgressBox::step(qint64 done, qint64 total, int from, int to)
{
    if (m_cancelled)
        return false;
    if (!m_box) {
        auto* box = new QProgressDialog(u"正在读取Excel文件，请稍候..."_s, u"取消"_s, 0, kBarSteps, m_parent);
        box->setObjectName(QString::fromLatin1(kReadProgressBoxName));
        box->setWindowModality(Qt::WindowModal);
        box->setMinimumDuration(0);
        // Otherwise the dialog would reset and hide itself on reaching 1000.
        box->setAutoClose(false);
        box->setAutoReset(false);
        m_box = box;
        box->show();
    }
    // 50 of 200 over 100 to 800 gives 50 * 700 / 200 = 175, so the bar stands at 275; an unknown
    // total leaves it at from.
    const qint64 part = total > 0 ? std::clamp<qint64>(done, 0, total) * (to - from) / total : 0;
    m_box->setValue(from + int(part));
    // the windows paint and "取消" can be pressed between the reader's words
    QCoreApplication::processEvents();
    if (m_box && m_box->wasCanceled())
        m_cancelled = true;
    return !m_cancelled;
}

} // namespace qv::sheet
