#pragma once
// The salesman list "业务员姓名列表": the pick-list editor on saleName.ini beside the program.
// Shown modally; its result is Accepted once the list was written, and the caller then loads
// its salesman list again from the file.
#include "HowSendList.h"

class TFSaleList : public TFHowSendList {
    Q_OBJECT
public:
    explicit TFSaleList(QWidget* parent = nullptr);
    // The list file in the program folder.
    static QString listPath();
    // The longest salesman name the list saves.
    static constexpr int kMaxNameLength = 10;
};
