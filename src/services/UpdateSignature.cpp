/*
 * Parses Ed25519 keys and signature lines as OpenSSL and the version file write them, verifies a
 * setup program's bytes, and signs them on the publishing side through libsodium. Text goes
 * through pemBody, then strictBase64, then a length and prefix check before it is used as a key or
 * signature. signatureLine writes exactly the form parseSignatureLine accepts, and the derived
 * secret-key buffers are wiped after use.
 */
#include "UpdateSignature.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sodium.h>

namespace velmora {
namespace {

// The DER prefixes OpenSSL writes before Ed25519's raw key bytes: the public key's
// SubjectPublicKeyInfo and the private key's PKCS#8 form.
const QByteArray publicKeyPrefix = QByteArray::fromHex("302a300506032b6570032100");
// A DER key is accepted only as exactly its prefix followed by the raw bytes, so a longer or
// differently encoded key is refused rather than cut.
const QByteArray privateKeyPrefix = QByteArray::fromHex("302e020100300506032b657004220420");

// Base64 that decodes completely, or nothing (Qt alone would skip stray characters).
std::optional<QByteArray> strictBase64(const QByteArray& text) {
    // With AbortOnBase64DecodingErrors the result converts to false on any stray character; only
    // the surrounding whitespace is trimmed first.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The body of a PEM block of the given label, or the text itself when it is no PEM.
QByteArray pemBody(const QByteArray& text, const char* label) {
    const QByteArray begin = "-----BEGIN " + QByteArray(label) + "-----";
    const QByteArray end = "-----END " + QByteArray(label) + "-----";
    const qsizetype from = text.indexOf(begin);
    if (from < 0)
        return text;
    // The end marker is searched for from the start marker on. A begin marker without an end
    // yields an empty body, which decodes to an empty array that no size check accepts.
    const qsizetype to = text.indexOf(end, from);
    if (to < 0)
        return {};
    QByteArray body = text.mid(from + begin.size(), to - from - begin.size());
    body.replace('\r', "").replace('\n', "").replace(' ', "");
    return body;
}

// sodium_init returns 0 on first success and 1 when already initialised, so calling it before each
// use does no harm; a negative value means the library cannot be used.
bool sodiumReady() { return sodium_init() >= 0; }

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileReadError(path, file.errorString());
    return file.readAll();
}

QByteArray seedOfKeyFile(const QString& keyFile) {
    const std::optional<QByteArray> seed = parsePrivateKeySeed(readWhole(keyFile));
    if (!seed)
        throw Error(QStringLiteral("Soubor %1 není soukromý klíč Ed25519 ve tvaru PEM (jak jej "
                                   "vytvoří openssl genpkey -algorithm ed25519).")
                        .arg(QDir::toNativeSeparators(keyFile)));
    return *seed;
}

} // namespace

std::optional<QByteArray> parseUpdatePublicKey(const QString& text) {
    const std::optional<QByteArray> der =
        strictBase64(pemBody(text.trimmed().toLatin1(), "PUBLIC KEY"));
    if (!der)
        return std::nullopt;
    // A bare 32-byte key is taken as it is. A 44-byte DER form must begin with the 12-byte public
    // prefix, and its last 32 bytes are the key.
    if (der->size() == crypto_sign_PUBLICKEYBYTES)
        return der;
    if (der->size() == publicKeyPrefix.size() + crypto_sign_PUBLICKEYBYTES &&
        der->startsWith(publicKeyPrefix))
        return der->mid(publicKeyPrefix.size());
    return std::nullopt;
}

std::optional<QByteArray> parseSignatureLine(const QString& line) {
    // The line must be "ed25519", whitespace and one base64 run, in any letter case; the run must
    // then decode strictly to exactly 64 bytes.
    static const QRegularExpression form(QStringLiteral("^\\s*ed25519\\s+([A-Za-z0-9+/=]+)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<QByteArray> signature = strictBase64(match.captured(1).toLatin1());
    if (!signature || signature->size() != crypto_sign_BYTES)
        return std::nullopt;
    return signature;
}

bool updateSignatureValid(const QByteArray& content, const QByteArray& signature,
                          const QByteArray& publicKey) {
    // Wrong sizes return false before libsodium, which reads fixed-length buffers, is called; an
    // empty signature from a version file without one therefore never verifies.
    if (!sodiumReady() || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(content.constData()),
               static_cast<unsigned long long>(content.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

std::optional<QByteArray> parsePrivateKeySeed(const QByteArray& pem) {
    const std::optional<QByteArray> der = strictBase64(pemBody(pem, "PRIVATE KEY"));
    // Only the exact 48-byte form is accepted: the 16-byte prefix, then the 32-byte seed.
    if (!der || der->size() != privateKeyPrefix.size() + crypto_sign_SEEDBYTES ||
        !der->startsWith(privateKeyPrefix))
        return std::nullopt;
    return der->mid(privateKeyPrefix.size());
}

QByteArray publicKeyOfSeed(const QByteArray& seed) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    if (!sodiumReady() || seed.size() != crypto_sign_SEEDBYTES)
        return {};
    crypto_sign_seed_keypair(publicKey, secretKey,
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    // Only the public half is returned; the secret half is wiped from the stack first.
    sodium_memzero(secretKey, sizeof secretKey);
    return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
}

QByteArray signatureLine(const QByteArray& content, const QByteArray& seed) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    unsigned char signature[crypto_sign_BYTES];
    if (!sodiumReady() || seed.size() != crypto_sign_SEEDBYTES)
        return {};
    crypto_sign_seed_keypair(publicKey, secretKey,
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()),
                         static_cast<unsigned long long>(content.size()), secretKey);
    sodium_memzero(secretKey, sizeof secretKey);
    return "ed25519 " +
           QByteArray(reinterpret_cast<const char*>(signature), sizeof signature).toBase64();
}

// The key is parsed before the setup file is read, so a bad key is reported even when the setup
// file is also unreadable.
QByteArray signUpdateFile(const QString& keyFile, const QString& setupFile) {
    const QByteArray seed = seedOfKeyFile(keyFile);
    return signatureLine(readWhole(setupFile), seed);
}

QByteArray updatePublicKeyOf(const QString& keyFile) {
    return publicKeyOfSeed(seedOfKeyFile(keyFile)).toBase64();
}

} // namespace velmora
