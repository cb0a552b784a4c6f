#pragma once
// Shared test helpers: a fresh program folder, scripted message boxes, the clock.
#include "MsgBox.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <vector>

namespace qvtest {

// Records every message box and answers from a queue (Ok/Yes when the queue is empty).
class ScriptedBoxes {
public:
    ScriptedBoxes();
    ~ScriptedBoxes();
    void answer(qv::MbResult r) { m_answers.push_back(r); }
    const std::vector<qv::MessageBoxCall>& calls() const { return m_calls; }
    QStringList texts() const;
    bool saw(const QString& text) const;
    void clear() { m_calls.clear(); }

private:
    std::deque<qv::MbResult> m_answers;
    std::vector<qv::MessageBoxCall> m_calls;
};

// A test with its own program folder, settings store, lock folder and clock.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString folder() const; // with trailing '/'
    QString path(const QString& name) const { return folder() + name; }
    // Copies the built template database into the program folder.
    void putTemplate(const QString& asName = QStringLiteral("MassNote.emp"));
    void writeFile(const QString& name, const QByteArray& bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedBoxes> boxes;
};

// The template database built with the program.
QString builtTemplatePath();
// The folder of the built programs.
QString binDir();

} // namespace qvtest
