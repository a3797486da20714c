#include "TlsServer.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

TlsServer::TlsServer(const QString& options) {
    const auto file = [this](const char* name) {
        return m_files.filePath(QString::fromLatin1(name));
    };
    // Elliptic-curve keys: made at once, where RSA keys take a while on a busy machine.
    const QStringList newKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    for (const char* ca : {"ca", "other-ca"})
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                QStringList{QStringLiteral("-keyout"), file(ca) + QStringLiteral(".key"),
                            QStringLiteral("-out"), file(ca) + QStringLiteral(".pem"),
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=Velmora test ") + QString::fromLatin1(ca)});
    openssl(QStringList{QStringLiteral("req")} + newKey +
            QStringList{QStringLiteral("-keyout"), file("server.key"), QStringLiteral("-out"),
                        file("server.csr"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=") + certifiedName()});
    QFile extensions(file("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=DNS:" + certifiedName().toLatin1() + "\n") < 0)
        throw std::runtime_error("the certificate's extensions could not be written");
    extensions.close();
    openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             file("server.csr"), QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
             file("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
             file("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-extfile"), file("server.ext")});
    openssl(QStringList{QStringLiteral("req")} + newKey +
            QStringList{QStringLiteral("-keyout"), clientKeyFile(), QStringLiteral("-out"),
                        file("client.csr"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=velmora-stanice")});
    openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             file("client.csr"), QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
             file("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
             clientCertFile(), QStringLiteral("-days"), QStringLiteral("2")});
    m_server =
        std::make_unique<OwnServer>(QStringLiteral("--ssl-ca=%1 --ssl-cert=%2 --ssl-key=%3 ")
                                        .arg(caFile(), file("server.pem"), file("server.key")) +
                                    options);
}

void TlsServer::openssl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(u' ').toStdString() + ": " +
                                 process.readAllStandardError().toStdString());
}
