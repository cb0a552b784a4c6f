/*
 * Configures the inherited pick-list editor for salesman names: its captions, the longest item
 * with its message, and its file.
 */
#include "SaleList.h"

#include "AppPaths.h"

using namespace Qt::StringLiterals;

TFSaleList::TFSaleList(QWidget* parent) : TFHowSendList(parent)
{
    setObjectName(u"FSaleList"_s);
    setWindowTitle(u"业务员姓名列表"_s);
    setItemRules(kMaxNameLength, u"无法保存员姓名。\n\r\n\r保存出错。"_s);
    setFileName(listPath());
}

QString TFSaleList::listPath()
{
    return qv::programFolder() + u"saleName.ini"_s;
}
