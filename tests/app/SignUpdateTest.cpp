/*
 * Runs the built program (VELMORA_PROGRAM) as a child process with --sign-update and
 * --update-public-key and compares its output with the openssl command-line tool on the same
 * Ed25519 key. For each test the fixture makes a fresh key and a 300000-byte setup file in a
 * temporary directory. run collects the exit code and both output streams. The first test
 * cross-checks signatures and public keys with openssl, libsodium and updateSignatureValid; the
 * second feeds bad arguments and expects an exit code, empty standard output and a reason on
 * standard error.
 */
#include <services/UpdateSignature.h>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace velmora;

namespace {

struct Finished {
    int exitCode;
    QByteArray out, err;
};

// Waits at most 30 s for the child to finish.
Finished run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    // A process that did not exit normally reports -1, so a crash never passes as exit code 0.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

Finished velmora(const QStringList& arguments) { return run(VELMORA_PROGRAM, arguments); }

class ReleaseSigning : public testing::Test {
protected:
    void SetUp() override {
        // openssl writes the private key as PEM; both the program and openssl read this same file.
        ASSERT_EQ(run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", keyFile}).exitCode,
                  0);
        QByteArray content;
        // Fixed, varied content written to the setup file; setup keeps a copy for the checks made
        // in this process.
        for (int i = 0; i < 300000; ++i)
            content += char(i * 7 % 251);
        QFile file(setupFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        setup = content;
    }

    // dir is declared first, so it exists before keyFile and setupFile take paths inside it; the
    // directory and its files go with the fixture.
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("update-key.pem");
    const QString setupFile = dir.filePath("veverizeve.exe");
    QByteArray setup;
};

// The publisher's command gives the line OpenSSL's signature would give (Ed25519 signs
// alike every time), and the key it prints checks it as the program checks updates.
TEST_F(ReleaseSigning, TheProgramSignsAsOpenSslDoes) {
    const Finished signing = velmora({"--sign-update", keyFile, setupFile});
    ASSERT_EQ(signing.exitCode, 0) << signing.err.toStdString();
    const Finished openssl =
        run("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", keyFile, "-in", setupFile});
    ASSERT_EQ(openssl.exitCode, 0) << openssl.err.toStdString();
    // Ed25519 signatures are deterministic, so the program's line must equal "ed25519 ", openssl's
    // raw signature in Base64, and a newline.
    EXPECT_EQ(signing.out, "ed25519 " + openssl.out.toBase64() + "\n");

    const Finished publicKey = velmora({"--update-public-key", keyFile});
    ASSERT_EQ(publicKey.exitCode, 0) << publicKey.err.toStdString();
    const Finished opensslPublic = run("openssl", {"pkey", "-in", keyFile, "-pubout"});
    // The program's printed key and openssl's PEM public key must parse to the same key bytes.
    const std::optional<QByteArray> key = parseUpdatePublicKey(publicKey.out);
    ASSERT_TRUE(key);
    EXPECT_EQ(parseUpdatePublicKey(opensslPublic.out), key) << "both forms name one key";

    const std::optional<QByteArray> signature =
        parseSignatureLine(QString::fromLatin1(signing.out));
    ASSERT_TRUE(signature);
    // libsodium must be initialised before crypto_sign_verify_detached is called.
    ASSERT_EQ(sodium_init() >= 0, true);
    // libsodium returns 0 only when the detached signature matches the message and key.
    EXPECT_EQ(crypto_sign_verify_detached(
                  reinterpret_cast<const unsigned char*>(signature->constData()),
                  reinterpret_cast<const unsigned char*>(setup.constData()), setup.size(),
                  reinterpret_cast<const unsigned char*>(key->constData())),
              0);
    EXPECT_TRUE(updateSignatureValid(setup, *signature, *key));
    QByteArray changed = setup;
    // Flips the lowest bit of byte 1000; the same signature must then fail.
    changed[1000] = char(changed[1000] ^ 1);
    EXPECT_FALSE(updateSignatureValid(changed, *signature, *key)) << "one bit changed";
}

TEST_F(ReleaseSigning, BadInputIsRefusedWithAReason) {
    const QString publicPem = dir.filePath("public.pem");
    // A public-key PEM and an RSA key for the refusal cases; these openssl calls are not checked.
    run("openssl", {"pkey", "-in", keyFile, "-pubout", "-out", publicPem});
    const QString otherKey = dir.filePath("rsa.pem");
    run("openssl",
        {"genpkey", "-algorithm", "rsa", "-pkeyopt", "rsa_keygen_bits:1024", "-out", otherKey});
    const struct {
        const char* what;
        QStringList arguments;
        int exitCode;
        const char* reason;
    } cases[] = {
        {"no such key file",
         {"--sign-update", dir.filePath("chybi.pem"), setupFile},
         1,
         "nelze přečíst"},
        {"no such setup program",
         {"--sign-update", keyFile, dir.filePath("chybi.exe")},
         1,
         "nelze přečíst"},
        {"the public key given",
         {"--sign-update", publicPem, setupFile},
         1,
         "není soukromý klíč Ed25519"},
        {"an RSA key", {"--update-public-key", otherKey}, 1, "není soukromý klíč Ed25519"},
        {"the setup program missing", {"--sign-update", keyFile}, 2, "Použití:"},
        {"a word too many", {"--update-public-key", keyFile, setupFile}, 2, "Použití:"},
    };
    // Exit code 1 for input that cannot be read or is not an Ed25519 private key, 2 for a wrong
    // number of arguments; standard output must stay empty in every case.
    for (const auto& c : cases) {
        const Finished answer = velmora(c.arguments);
        EXPECT_EQ(answer.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(answer.out, "") << c.what;
        EXPECT_TRUE(QString::fromUtf8(answer.err).contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << answer.err.toStdString();
    }
}

} // namespace
