#include "XProcs.h"

#include "Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

namespace velmora {

QString strLeft(const QString& text, int count) { return text.left(qMax(count, 0)); }

QString strRight(const QString& text, int count) {
    return count < text.size() ? text.right(qMax(count, 0)) : text;
}

QString strTokenAt(const QString& text, QChar separator, int index) {
    QString token;
    int count = 0;
    for (QChar c : text) {
        if (c == separator) {
            if (++count > index)
                break;
        } else if (count == index) {
            token += c;
        }
    }
    return token;
}

QString strUpper(const QString& text) { return QLocale().toUpper(text); }

QString strTrimControls(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

bool strContains(const QString& part, const QString& text) {
    return !part.isEmpty() && text.contains(part, Qt::CaseSensitive);
}

QString strReplace(const QString& text, QChar what, const QString& replacement) {
    QString result = text;
    return result.replace(what, replacement);
}

int strPos(const QString& part, const QString& text, int start) {
    const int from = start <= 1 ? 0 : start - 1;
    if (part.isEmpty() || from >= text.size())
        return 0;
    return text.indexOf(part, from) + 1;
}

QString strChangeU(const QString& text, const QString& part, const QString& replacement) {
    QString result = text;
    if (part.isEmpty())
        return result;
    const QString upperPart = strUpper(part);
    qsizetype at = strUpper(result).indexOf(upperPart);
    while (at >= 0) {
        result.remove(at, part.size());
        result.insert(at, replacement);
        at = strUpper(result).indexOf(upperPart, at + replacement.size());
    }
    return result;
}

namespace {
QString& programFolder() {
    static QString folder;
    return folder;
}
} // namespace

QString fileProgramPath() {
    const QString folder =
        programFolder().isEmpty() ? QCoreApplication::applicationDirPath() : programFolder();
    return folder + QDir::separator();
}

void setProgramFolder(const QString& folder) { programFolder() = folder; }

QDateTime dayZero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

QDateTime fileDate(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return dayZero();
    // Directory entries of the program's home platform keep even seconds only.
    const QDateTime modified = info.lastModified();
    const QTime time = modified.time();
    return QDateTime(modified.date(), QTime(time.hour(), time.minute(), time.second() & ~1));
}

QDateTime GetFileDateTime(const QString& path) { return fileDate(path); }

bool fileExec(const QString& commandLine, bool /*hidden*/, bool wait) {
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    if (!wait)
        return QProcess::startDetached(program, arguments);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    process.waitForFinished(-1);
    return true;
}

int dateYear(const QDate& date) { return date.isValid() ? date.year() : 1899; }

int Mess_dotaz2(const QString& text, const QString& caption) {
    return messages().question(text, caption) ? 6 : 7;
}

QString VratDatumMy(const QDate& date) {
    return (date.isValid() ? date : dayZero().date()).toString(QStringLiteral("yyyy-MM-dd"));
}

QString VratDatumCasMy(const QDateTime& dateTime) {
    return (dateTime.isValid() ? dateTime : dayZero())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace velmora
