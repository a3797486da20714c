#pragma once
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace velmora {

// The progress of a long output of a list (an export, a report): over 10,000 rows a
// window-modal dialog shows how far it got and lets the user stop it; for fewer rows
// there is no dialog and nothing stops.
class RowsProgress {
public:
    // `steps` is the count the output reports its progress in (rows, pages).
    RowsProgress(const QString& label, int rows, int steps, QWidget* parent);
    ~RowsProgress();
    RowsProgress(const RowsProgress&) = delete;
    RowsProgress& operator=(const RowsProgress&) = delete;

    // Shows `done` steps and lets the window answer; false once the user has stopped.
    bool carryOn(int done);
    // Whether an output of a list is being written: a list that changed under it would
    // mix two readings in one file, so whatever follows other workstations waits.
    static bool anyRunning() { return s_running > 0; }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    static inline int s_running = 0; // the windows' thread only
};

} // namespace velmora
