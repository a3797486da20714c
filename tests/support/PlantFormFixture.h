#pragma once
#include "FaultProxy.h"
#include "FormFixture.h"
#include "OwnServer.h"

#include <intake/TFpp.h>

#include <QDate>
#include <memory>

// The main window on a server of its own, reached through a fault proxy that plays the
// plant's network, with short waits so that a silent network costs seconds, not minutes:
// three lots of season 2025 (25-100-00001 … 3) and a PP document of 10 March 2025 that
// delivers lot 25-123-12345.
class PlantFormFixture : public FormFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // The PP list of the season on the main window's connection, shown, from 1 March 2025
    // to `to`.
    void openPpList(const QDate& to);

    OwnServer server;
    TestDatabase own{server.port()};
    FaultProxy proxy{server.port()};
    std::unique_ptr<velmora::TFpp> list;
};
