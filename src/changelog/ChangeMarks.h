#pragma once
#include <QHash>
#include <QString>
#include <QTime>
#include <optional>

namespace velmora {

// `who` did something, as a sentence begins: "změnila stanice K3", or for a change made
// outside the program "změnil někdo mimo program (velmora@10.0.0.5)".
QString didWhat(const QString& who, const char* stationVerb, const char* someoneVerb);
// What another workstation changed on a cell, as its tooltip says it:
// "změnila stanice K3 v 10:42: čistého kg 21 000 → 21 500". Values and the caption come in
// the grid's own form; an empty value reads as "(prázdné)".
QString changeNote(const QString& who, const QTime& localTime, const QString& caption,
                   const QString& before, const QString& after);
// A lot another workstation took over: "převzala stanice K3 v 10:42".
QString takeOverNote(const QString& who, const QTime& localTime);
// A lot another workstation deleted: "smazala stanice K3 v 10:42".
QString deletionNote(const QString& who, const QTime& localTime);

// The cells other workstations changed lately, by lot and field, each with its note, the
// workstation and the value it left. A mark goes after `shownMs`.
class ChangeMarks {
public:
    static constexpr qint64 shownMs = 60000;

    struct Mark {
        QString note;
        QString who;   // "stanice K3", as changedBy() names it
        QString after; // the value the workstation left, in the grid's form
        qint64 atMs = 0;
    };

    // A later change of the same cell takes the earlier one's place.
    void mark(qint64 lotId, const QString& field, Mark mark);
    const Mark* find(qint64 lotId, const QString& field) const;
    bool isEmpty() const { return m_marks.isEmpty(); }
    // Drops the marks older than shownMs; true when any went.
    bool expire(qint64 nowMs);
    void clear() { m_marks.clear(); }

private:
    QHash<qint64, QHash<QString, Mark>> m_marks; // fields in lower case
};

} // namespace velmora
