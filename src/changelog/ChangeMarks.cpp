#include "ChangeMarks.h"

namespace velmora {

namespace {
QString shown(const QString& value) {
    return value.isEmpty() ? QStringLiteral("(prázdné)") : value;
}

QString at(const QTime& localTime) { return localTime.toString(QStringLiteral("HH:mm")); }
} // namespace

QString didWhat(const QString& who, const char* stationVerb, const char* someoneVerb) {
    // "stanice K3" is feminine; a change outside the program has no workstation to name.
    return who.startsWith(QLatin1String("stanice "))
               ? QString::fromUtf8(stationVerb) + u' ' + who
               : QString::fromUtf8(someoneVerb) + QStringLiteral(" někdo ") + who;
}

QString changeNote(const QString& who, const QTime& localTime, const QString& caption,
                   const QString& before, const QString& after) {
    return QStringLiteral("%1 v %2: %3 %4 \u2192 %5")
        .arg(didWhat(who, "změnila", "změnil"), at(localTime), caption, shown(before),
             shown(after));
}

QString takeOverNote(const QString& who, const QTime& localTime) {
    return QStringLiteral("%1 v %2").arg(didWhat(who, "převzala", "vložil"), at(localTime));
}

QString deletionNote(const QString& who, const QTime& localTime) {
    return QStringLiteral("%1 v %2").arg(didWhat(who, "smazala", "smazal"), at(localTime));
}

void ChangeMarks::mark(qint64 lotId, const QString& field, Mark mark) {
    m_marks[lotId].insert(field.toLower(), std::move(mark));
}

const ChangeMarks::Mark* ChangeMarks::find(qint64 lotId, const QString& field) const {
    const auto lot = m_marks.constFind(lotId);
    if (lot == m_marks.constEnd())
        return nullptr;
    const auto cell = lot->constFind(field.toLower());
    return cell == lot->constEnd() ? nullptr : &*cell;
}

bool ChangeMarks::expire(qint64 nowMs) {
    bool any = false;
    for (auto lot = m_marks.begin(); lot != m_marks.end();) {
        for (auto cell = lot->begin(); cell != lot->end();) {
            if (nowMs - cell->atMs >= shownMs) {
                cell = lot->erase(cell);
                any = true;
            } else {
                ++cell;
            }
        }
        lot = lot->isEmpty() ? m_marks.erase(lot) : std::next(lot);
    }
    return any;
}

} // namespace velmora
