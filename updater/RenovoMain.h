#pragma once
// The updater program once its application object exists: its log, the Chinese
// texts of Qt's dialogs, the box responder a test harness names, the rollback of a
// swap it left half done, and its window until that closes.
class QApplication;

int runRenovo(QApplication& app);
