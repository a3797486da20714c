#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora {

// The published setup program is signed with Ed25519; the program carries or is given the
// public key and starts only a setup program whose signature checks out under it.

// A public key as an administrator writes it: base64 of the 32 bytes, or OpenSSL's public
// key (the PEM of `openssl pkey -pubout`, or its base64 body alone). Nothing when the text
// is none of these.
std::optional<QByteArray> parseUpdatePublicKey(const QString& text);

// The version file's signature line, "ed25519 <base64 of 64 bytes>".
std::optional<QByteArray> parseSignatureLine(const QString& line);

// Whether `signature` is the key's signature of exactly `content`.
bool updateSignatureValid(const QByteArray& content, const QByteArray& signature,
                          const QByteArray& publicKey);

// The 32-byte seed of an OpenSSL Ed25519 private key (the PEM of `openssl genpkey
// -algorithm ed25519`); nothing when the text is no such key.
std::optional<QByteArray> parsePrivateKeySeed(const QByteArray& pem);

// The public key that belongs to a private key's seed.
QByteArray publicKeyOfSeed(const QByteArray& seed);

// The version file's line that signs `content` with the key of `seed`.
QByteArray signatureLine(const QByteArray& content, const QByteArray& seed);

// What "velmora --sign-update KEY SETUP" and "--update-public-key KEY" print: the
// signature line of the setup program, the key's public half in base64. Throws Error with
// the reason when a file cannot be read or the key is not an Ed25519 private key.
QByteArray signUpdateFile(const QString& keyFile, const QString& setupFile);
QByteArray updatePublicKeyOf(const QString& keyFile);

} // namespace velmora
