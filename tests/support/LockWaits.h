#pragma once
#include <db/Connection.h>
#include <services/Error.h>

#include <QThread>

// Returns once some session of the server waits for a row lock (a test makes another
// session go on at that moment); gives up after half a minute.
inline void waitForALockWait(velmora::db::Connection& watcher) {
    const QString waits = "select variable_value from information_schema.global_status "
                          "where variable_name = 'INNODB_ROW_LOCK_CURRENT_WAITS'";
    for (int look = 0; watcher.query(waits).text(0, 0) == "0"; ++look) {
        if (look == 1500)
            throw velmora::Error("nobody waited for a lock");
        QThread::msleep(20);
    }
}
