#include "ChangeMarks.h"

namespace velmora {

namespace {
QString shown(const QString& value) {
    return value.isEmpty() ? QStringLiteral("(prázdné)") : value;
}
} // namespace

QString changeNote(const QString& cisloPC, const QTime& localTime, const QString& caption,
                   const QString& before, const QString& after) {
    return QStringLiteral("změnila stanice %1 v %2: %3 %4 \u2192 %5")
        .arg(cisloPC, localTime.toString(QStringLiteral("HH:mm")), caption, shown(before),
             shown(after));
}

QString takeOverNote(const QString& cisloPC, const QTime& localTime) {
    return QStringLiteral("převzala stanice %1 v %2")
        .arg(cisloPC, localTime.toString(QStringLiteral("HH:mm")));
}

QString deletionNote(const QString& cisloPC, const QTime& localTime) {
    return QStringLiteral("smazala stanice %1 v %2")
        .arg(cisloPC, localTime.toString(QStringLiteral("HH:mm")));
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
