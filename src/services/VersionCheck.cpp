#include "VersionCheck.h"

#include "Error.h"
#include "SetupStart.h"
#include "TextLines.h"
#include "UpdateSignature.h"
#include "XProcs.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace velmora {
namespace {

VersionAnswer failedSetup(const QString& problem, bool cancelled = false) {
    VersionAnswer answer;
    answer.letter = u'E';
    answer.problem = problem;
    answer.cancelled = cancelled;
    return answer;
}

// What the version file's lines after the second say of the setup program: its checksum
// and its signature, each none, valid, or a line that means to be one and is not (which
// must never count as none).
struct PublishedChecks {
    QByteArray sha256; // lower-case hex; empty when none
    QByteArray signature;
    bool malformedSha256 = false;
    bool malformedSignature = false;
};

PublishedChecks publishedChecks(const QStringList& lines) {
    static const QRegularExpression valid(QStringLiteral("^\\s*sha256\\s+([0-9a-f]{64})\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    PublishedChecks checks;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1String("sha256"), Qt::CaseInsensitive)) {
            const QRegularExpressionMatch match = valid.match(line);
            if (match.hasMatch())
                checks.sha256 = match.captured(1).toLower().toLatin1();
            else
                checks.malformedSha256 = true;
        } else if (line.startsWith(QLatin1String("ed25519"), Qt::CaseInsensitive)) {
            if (const std::optional<QByteArray> signature = parseSignatureLine(line))
                checks.signature = *signature;
            else
                checks.malformedSignature = true;
        }
    }
    return checks;
}

// Failures of the version file's fetch that the user must hear of; the others (no server,
// no file) simply mean that no newer build is known.
bool worthTelling(Fetcher::Failure failure) {
    using Failure = Fetcher::Failure;
    return failure == Failure::Certificate || failure == Failure::Refused ||
           failure == Failure::TimedOut || failure == Failure::TooLarge;
}

// Why the setup program may not be fetched from this site at all; empty when it may.
QString setupRefusal(const QString& location, const UpdateSite& site, const PublishedChecks& checks,
                     const std::optional<QByteArray>& key) {
    if (site.publicKey.trimmed().isEmpty())
        return QStringLiteral("Není nastaven veřejný klíč aktualizací (UpdatePublicKey v sekci "
                              "[LogON] souboru tarkon05.ini), kterým se ověřuje podpis "
                              "instalačního programu; aktualizace nebyla stažena ani "
                              "spuštěna.");
    if (!key)
        return QStringLiteral("Veřejný klíč aktualizací (UpdatePublicKey) není klíč Ed25519 "
                              "(base64 jeho 32 bajtů nebo veřejný klíč z openssl pkey "
                              "-pubout); aktualizace nebyla stažena ani spuštěna.");
    if (checks.malformedSha256)
        return QStringLiteral("Řádek souboru verze začíná \u201Esha256\u201C, ale není "
                              "to kontrolní součet (sha256 a 64 šestnáctkových číslic); "
                              "instalační program nebyl stažen.");
    if (checks.malformedSignature)
        return QStringLiteral("Řádek souboru verze začíná \u201Eed25519\u201C, ale není to "
                              "podpis (ed25519 a base64 jeho 64 bajtů); instalační program "
                              "nebyl stažen.");
    if (checks.signature.isEmpty())
        return QStringLiteral("Soubor verze nenese podpis instalačního programu (řádek "
                              "\u201Eed25519 …\u201C); instalační program nebyl stažen ani "
                              "spuštěn.");
    if (location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return {};
    if (!site.allowHttp)
        return QStringLiteral("Instalační program se stahuje jen přes https s ověřeným "
                              "certifikátem; adresa aktualizací %1 je nešifrovaná. (Přes http "
                              "ji lze povolit nastavením UpdateAllowHttp=1; i pak se spustí jen "
                              "instalační program s platným podpisem.)")
            .arg(location);
    return {};
}

// The folders of earlier updates: the setup program still ran when its program ended, so
// its folder could not go then. One a day old is surely done with.
void removeEarlierSetupFolders() {
    const QDir temporary(QDir::tempPath());
    for (const QFileInfo& earlier : temporary.entryInfoList({QStringLiteral("velmora-update-*")},
                                                            QDir::Dirs | QDir::NoSymLinks))
        if (earlier.lastModified().secsTo(QDateTime::currentDateTime()) >= 24 * 3600)
            QDir(earlier.filePath()).removeRecursively();
}

// Fetches the setup program into a fresh folder only this user can enter and holds it.
VersionAnswer fetchSetupProgram(Fetcher& fetcher, const QString& address,
                                const Fetcher::Progress& setupProgress) {
    removeEarlierSetupFolders();
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/velmora-update-XXXXXX"));
    if (!folder->isValid())
        return failedSetup(QStringLiteral("Pro instalační program nelze vytvořit dočasnou "
                                          "složku: %1")
                               .arg(folder->errorString()));
    const QString setupFile = folder->filePath(QStringLiteral("veverizeve.exe"));
    VersionAnswer answer;
    answer.letter = u'A';
    try {
        const Fetcher::Result fetched = fetcher.fetch(address, setupFile, setupProgress);
        if (!fetched)
            return failedSetup(fetched.problem, fetched.failure == Fetcher::Failure::Cancelled);
        answer.setup = HeldSetup::hold(setupFile, std::move(folder));
    } catch (const Error& error) {
        return failedSetup(error.message());
    }
    return answer;
}

// Why the held setup program must not be started; empty when it may.
QString contentRefusal(const QByteArray& content, const PublishedChecks& checks,
                       const QByteArray& key) {
    if (!checks.sha256.isEmpty() &&
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() != checks.sha256)
        return QStringLiteral("Stažený instalační program neodpovídá kontrolnímu součtu ze "
                              "souboru verze; nebyl spuštěn.");
    if (!updateSignatureValid(content, checks.signature, key))
        return QStringLiteral("Podpis staženého instalačního programu neodpovídá veřejnému "
                              "klíči aktualizací (UpdatePublicKey); nebyl spuštěn.");
    return {};
}

} // namespace

QString webBuildTime(const QString& secondLine, const QString& programName) {
    QString marked = strChangeU(secondLine, programName, QStringLiteral("|"));
    marked.replace(QStringLiteral(".000"), QStringLiteral("|"));
    return strTrimControls(strTokenAt(marked, u'|', 1));
}

VersionAnswer zjistinv(Fetcher& fetcher, const UpdateSite& site, bool fetchSetup,
                       const Fetcher::Progress& setupProgress) {
    const QString location = site.location.endsWith(u'/') ? site.location : site.location + u'/';
    const QString versionFile = site.folder + site.baseName + QStringLiteral(".ver");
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
    // answer, signed with the update key and matching the published checksum when there is
    // one, is ever left to be started; what is checked is what the held file contains.
    const PublishedChecks checks = publishedChecks(lines);
    const std::optional<QByteArray> key = parseUpdatePublicKey(site.publicKey);
    if (const QString refusal = setupRefusal(location, site, checks, key); !refusal.isEmpty())
        return failedSetup(refusal);
    VersionAnswer fetched = fetchSetupProgram(
        fetcher, location + site.baseName + QStringLiteral(".exe"), setupProgress);
    if (!fetched.setup)
        return fetched;
    try {
        if (const QString refusal = contentRefusal(fetched.setup->content(), checks, *key);
            !refusal.isEmpty())
            return failedSetup(refusal);
    } catch (const Error& error) {
        return failedSetup(error.message());
    }
    return fetched;
}

} // namespace velmora
