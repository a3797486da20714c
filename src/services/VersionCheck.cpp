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

VersionAnswer failedSetup(const QString& problem, bool cancelled = false) {
    VersionAnswer answer;
    answer.letter = u'E';
    answer.problem = problem;
    answer.cancelled = cancelled;
    return answer;
}

// The checksum the version file may carry on its third line: none, a valid one, or a
// line that means to be one and is not (which must never count as none).
struct PublishedChecksum {
    QByteArray sha256; // lower-case hex; empty when none
    bool malformed = false;
};

PublishedChecksum publishedChecksum(const QStringList& lines) {
    static const QRegularExpression valid(QStringLiteral("^\\s*sha256\\s+([0-9a-f]{64})\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (lines.size() < 3 ||
        !lines[2].trimmed().startsWith(QLatin1String("sha256"), Qt::CaseInsensitive))
        return {};
    const QRegularExpressionMatch match = valid.match(lines[2]);
    if (!match.hasMatch())
        return {{}, true};
    return {match.captured(1).toLower().toLatin1(), false};
}

// Failures of the version file's fetch that the user must hear of; the others (no server,
// no file) simply mean that no newer build is known.
bool worthTelling(Fetcher::Failure failure) {
    using Failure = Fetcher::Failure;
    return failure == Failure::Certificate || failure == Failure::Refused ||
           failure == Failure::TimedOut || failure == Failure::TooLarge;
}

// Why the setup program may not be fetched from this site at all; empty when it may.
QString setupRefusal(const QString& location, const UpdateSite& site,
                     const PublishedChecksum& checksum) {
    if (checksum.malformed)
        return QStringLiteral("Třetí řádek souboru verze začíná \u201Esha256\u201C, ale není "
                              "to kontrolní součet (sha256 a 64 šestnáctkových číslic); "
                              "instalační program nebyl stažen.");
    if (location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return {};
    if (!site.allowHttp)
        return QStringLiteral("Instalační program se stahuje jen přes https s ověřeným "
                              "certifikátem; adresa aktualizací %1 je nešifrovaná. (Přes http "
                              "ji lze povolit nastavením UpdateAllowHttp=1 se zveřejněným "
                              "kontrolním součtem.)")
            .arg(location);
    if (checksum.sha256.isEmpty())
        return QStringLiteral("Přes nešifrované http se instalační program přijme jen s "
                              "kontrolním součtem sha256 na třetím řádku souboru verze; ten "
                              "chybí.");
    return {};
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

bool setupUnchanged(const QString& path, const QByteArray& sha256) {
    return !sha256.isEmpty() && fileChecksum(path) == sha256;
}

VersionAnswer zjistinv(Fetcher& fetcher, const UpdateSite& site, bool fetchSetup,
                       const Fetcher::Progress& setupProgress) {
    const QString location = site.location.endsWith(u'/') ? site.location : site.location + u'/';
    const QString versionFile = site.folder + site.baseName + QStringLiteral(".ver");
    const QString setupFile = site.folder + site.baseName + QStringLiteral(".exe");
    VersionAnswer answer;
    answer.letter = u'N';

    // A stale copy is never compared: the old version file goes first.
    QFile::remove(versionFile);
    try {
        const Fetcher::Result fetched =
            fetcher.fetch(location + site.baseName + QStringLiteral(".ver"), versionFile, {},
                          {maxVersionFileBytes, site.versionTimeoutSeconds});
        if (!fetched) {
            if (worthTelling(fetched.failure))
                answer.problem = fetched.problem;
            return answer;
        }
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

    // Only a setup program that came from a site it can be trusted from, whole, from a 2xx
    // answer, and that matches the published checksum when there is one, is ever left to
    // be started.
    const PublishedChecksum checksum = publishedChecksum(lines);
    if (const QString refusal = setupRefusal(location, site, checksum); !refusal.isEmpty())
        return failedSetup(refusal);
    try {
        const Fetcher::Result fetched = fetcher.fetch(
            location + site.baseName + QStringLiteral(".exe"), setupFile, setupProgress);
        if (!fetched)
            return failedSetup(fetched.problem, fetched.failure == Fetcher::Failure::Cancelled);
    } catch (const Error& error) {
        return failedSetup(error.message());
    }
    answer.setupSha256 = fileChecksum(setupFile);
    if (!checksum.sha256.isEmpty() && answer.setupSha256 != checksum.sha256) {
        QFile::remove(setupFile);
        return failedSetup(QStringLiteral("Stažený instalační program neodpovídá kontrolnímu "
                                          "součtu ze souboru verze; nebyl spuštěn."));
    }
    QFile(setupFile).setPermissions(QFile(setupFile).permissions() | QFile::ExeOwner |
                                    QFile::ExeGroup | QFile::ExeOther);
    return answer;
}

} // namespace velmora
