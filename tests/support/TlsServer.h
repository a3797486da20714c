#pragma once
#include "OwnServer.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A test's own database server that offers TLS, with a certificate for "localhost" only
// (no address), signed by a test CA that the openssl command line makes at set-up; a
// second CA that signed nothing of it stands for a wrong CA file. `options` go to the server
// as OwnServer's do.
class TlsServer {
public:
    explicit TlsServer(const QString& options = {});

    const QString& port() const { return m_server->port(); }
    QString caFile() const { return m_files.filePath(QStringLiteral("ca.pem")); }
    QString otherCaFile() const { return m_files.filePath(QStringLiteral("other-ca.pem")); }
    // A workstation's certificate and key, signed by the CA, for a login that must show one.
    QString clientCertFile() const { return m_files.filePath(QStringLiteral("client.pem")); }
    QString clientKeyFile() const { return m_files.filePath(QStringLiteral("client.key")); }
    // The name the certificate is for, and an address of the same server it is not for.
    static QString certifiedName() { return QStringLiteral("localhost"); }
    static QString uncertifiedAddress() { return QStringLiteral("127.0.0.1"); }

private:
    void openssl(const QStringList& arguments);

    QTemporaryDir m_files;
    std::unique_ptr<OwnServer> m_server;
};
