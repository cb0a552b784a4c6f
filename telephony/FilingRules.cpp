/*
 * Keeps the filing directories and the delay in an ini file and reads the directory table behind
 * them. The file stores ids alone, so readFilingSetup asks directoryName for the name of each one
 * at every load. filingNodeText builds the text that readFilingSetup later splits, so the two must
 * keep to the same form.
 */
#include "FilingRules.h"

#include "AppPaths.h"
#include "Db.h"
#include "DialUpRules.h"
#include "IniFile.h"
#include "Statement.h"

#include <QFile>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

const qv::db::Statement kDirectoriesInTableOrder{"filing.directories",
    u"select ClassId, prentId, nodeName from S_ClassType order by ClassId"};
// ClassId settles the order of directories with equal names.
const qv::db::Statement kDirectoriesByName{"filing.directoriesByName",
    u"select ClassId, prentId, nodeName from S_ClassType order by nodeName, ClassId"};

const QString kSection = u"DIAL"_s;

} // namespace

QString filingSetupFile()
{
    return qv::programFolder() + u"AUTODIALSETUP1.ini"_s;
}

FilingSetup readFilingSetup(const QSqlDatabase& db, const QString& path)
{
    FilingSetup s;
    if (!QFile::exists(path))
        return s;
    const qv::IniFile ini(path);
    s.delay = ini.readInteger(kSection, u"DELAY"_s, 6);
    // The text starts with a comma, so ",12,15" splits into "", "12" and "15"; the empty first
    // part fails toInt and is skipped like any other non-number.
    const QStringList parts = ini.readString(kSection, u"NODE"_s).split(u',');
    for (const QString& part : parts) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok)
            continue;
        if (const QString name = directoryName(db, id); !name.isEmpty())
            s.nodes.append({id, name});
    }
    return s;
}

QString filingNodeText(const QList<FilingNode>& nodes)
{
    QString text;
    for (const auto& n : nodes)
        text += u',' + QString::number(n.id);
    return text;
}

bool writeFilingSetup(const QString& path, const QList<FilingNode>& nodes, int delay)
{
    qv::IniFile ini(path);
    // && stops at the first failure: DELAY is not touched when NODE fails, while a failing DELAY
    // leaves the new NODE already written.
    return ini.writeString(kSection, u"NODE"_s, filingNodeText(nodes)) && ini.writeInteger(kSection, u"DELAY"_s, delay);
}

QString filingPositionText(int row)
{
    // row counts from zero, so row 1 gives "2".
    return row == 0 ? u"1(默认)"_s : QString::number(row + 1);
}

QList<DirectoryRow> directoryRows(const QSqlDatabase& db, bool byName)
{
    QList<DirectoryRow> rows;
    QSqlQuery q = qv::db::run(db, byName ? kDirectoriesByName : kDirectoriesInTableOrder, {});
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return rows;
}

bool directoriesSortedByName()
{
    return qv::IniFile(qv::programFolder() + u"DIRSETUP.ini"_s).readBool(u"DIRSEC"_s, u"DIRNAME"_s, false);
}

} // namespace qv::tel
