#include "PlantFormFixture.h"

#include <db/NamedLock.h>
#include <widgets/DateEdit.h>

using namespace std::chrono_literals;

void PlantFormFixture::SetUp() {
    velmora::db::Connection::setDefaultTimeouts(2s, 3s);
    velmora::db::setSequenceLockWait(2);
    velmora::db::ConnectionParams params = own.params();
    params.port = proxy.port();
    work.writeSettings(params);
    for (int place = 1; place <= 3; ++place)
        own.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    own.execute("insert into pp set den='2025-03-10', PODNIK='123', PARTIE='2512345', "
                "HMOTNOSTPP=1000, DRUH='PSO', NAZ_DRU='pšenice ozimá'");
}

void PlantFormFixture::TearDown() {
    if (list)
        list->hide();
    velmora::db::Connection::setDefaultTimeouts(10s, 60s);
    velmora::db::setSequenceLockWait(10);
}

void PlantFormFixture::openPpList(const QDate& to) {
    list =
        std::make_unique<velmora::TFpp>(form->connection(), [] { return QStringLiteral("2025"); });
    list->show();
    list->DateEdit1->setDate(QDate(2025, 3, 1));
    if (to.isValid())
        list->DateEdit2->setDate(to);
}
