/*
 * Fills a combo box of call subjects from a list file, opens that file for editing and adds newly
 * typed subjects to it.
 */
#include "CallSubjects.h"

#include "AppPaths.h"
#include "ListFile.h"
#include "Report.h"
#include "HowSendList.h"

#include <QComboBox>
#include <QFile>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {
QString subjectsFile() { return qv::programFolder() + u"TelSubject.ini"_s; }
} // namespace

void loadCallSubjects(QComboBox* box)
{
    const QString file = subjectsFile();
    if (QFile::exists(file))
        box->addItems(qv::loadListFile(file));
    // A combo box selects its first item when filled, so the choice and the text are cleared
    // afterwards.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}

void editCallSubjects(QWidget* parent, QComboBox* box)
{
    TFHowSendList::editList(parent, subjectsFile(), u"编辑通话摘要"_s, box);
}

void keepTypedCallSubject(QComboBox* box)
{
    const QString subject = box->currentText().trimmed();
    // MatchFixedString ignores case, so "order" is not added when "Order" is listed.
    if (subject.isEmpty() || box->findText(subject, Qt::MatchFixedString) >= 0)
        return;
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    items << subject;
    if (!qv::saveListFile(subjectsFile(), items))
        qCWarning(lcTelephony) << "TelSubject.ini not written";
}

} // namespace qv::tel
