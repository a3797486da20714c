#include "VersionCheck.h"

#include "Error.h"
#include "TextLines.h"
#include "XProcs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace velmora {
namespace {

// The checksum the version file may carry on its third line; empty when it has none.
QByteArray publishedChecksum(const QStringList& lines) {
    static const QRegularExpression line(QStringLiteral("^\\s*sha256\\s+([0-9A-Fa-f]{64})\\s*$"));
    if (lines.size() < 3)
        return {};
    const QRegularExpressionMatch match = line.match(lines[2]);
    return match.hasMatch() ? match.captured(1).toLower().toLatin1() : QByteArray();
}

QByteArray fileChecksum(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

} // namespace

QString webBuildTime(const QString& secondLine, const QString& programName) {
    QString marked = strChangeU(secondLine, programName, QStringLiteral("|"));
    marked.replace(QStringLiteral(".000"), QStringLiteral("|"));
    return strTrimControls(strTokenAt(marked, u'|', 1));
}

VersionAnswer zjistinv(Fetcher& fetcher, const UpdateSite& site, bool fetchSetup,
                       const Fetcher::Progress& setupProgress) {
    const QString versionFile = site.folder + site.baseName + QStringLiteral(".ver");
    const QString setupFile = site.folder + site.baseName + QStringLiteral(".exe");
    VersionAnswer answer{u'N', {}};

    // A stale copy is never compared: the old version file goes first.
    QFile::remove(versionFile);
    try {
        QString failure;
        if (!fetcher.fetch(site.location + site.baseName + QStringLiteral(".ver"), versionFile,
                           failure))
            return answer;
    } catch (const Error& error) {
        answer.problem = error.message();
        return answer;
    }
    const QStringList lines = readLines(versionFile);
    if (lines.size() < 2)
        throw Error(QStringLiteral("Soubor verze %1 nemá druhý řádek s časem sestavení.")
                        .arg(QDir::toNativeSeparators(versionFile)));
    const QString web = webBuildTime(lines[1], site.programName);
    const QString installed = VratDatumCasMy(GetFileDateTime(site.programFile));
    if (web > installed)
        answer.letter = u'A';
    writeLines(
        site.folder + QStringLiteral("verze.log"),
        {QStringLiteral("Verze programu: ") + installed, QStringLiteral("Verze internet: ") + web});
    if (answer.letter != u'A' || !fetchSetup)
        return answer;

    // Only a setup program that came whole, from a 2xx answer, and that matches the
    // published checksum when there is one, is ever left to be started.
    QString failure;
    try {
        if (!fetcher.fetch(site.location + site.baseName + QStringLiteral(".exe"), setupFile,
                           failure, setupProgress))
            return {u'E', failure};
    } catch (const Error& error) {
        return {u'E', error.message()};
    }
    const QByteArray checksum = publishedChecksum(lines);
    if (!checksum.isEmpty() && fileChecksum(setupFile) != checksum) {
        QFile::remove(setupFile);
        return {u'E', QStringLiteral("Stažený instalační program neodpovídá kontrolnímu součtu "
                                     "ze souboru verze; nebyl spuštěn.")};
    }
    QFile(setupFile).setPermissions(QFile(setupFile).permissions() | QFile::ExeOwner |
                                    QFile::ExeGroup | QFile::ExeOther);
    return answer;
}

} // namespace velmora
