// The updater as shipped, built with the tests' own release key; it also trusts the
// authority of the tests' HTTPS server, named by QVTEST_AUTHORITY (a PEM file).
#include "Application.h"
#include "HttpsFetch.h"
#include "RenovoMain.h"

#include <QFile>
#include <QSslCertificate>

int main(int argc, char** argv)
{
    qv::Application app(argc, argv);
    QFile authority(qEnvironmentVariable("QVTEST_AUTHORITY"));
    if (authority.open(QIODevice::ReadOnly))
        qv::net::detail::extraAuthorities() << QSslCertificate::fromData(authority.readAll(), QSsl::Pem);
    return runRenovo(app);
}
