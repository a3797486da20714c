#include "support/WorkDir.h"

#include <app/SharedSettings.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

SharedSettings readFrom(WorkDir& work, const char* content) {
    if (content)
        work.writeSettings(QByteArray(content));
    return readSharedSettings(IniFile(sharedSettingsPath()));
}

TEST(SharedSettingsFile, MissingFileGivesTheBuiltInDefaults) {
    WorkDir work;
    const SharedSettings settings = readFrom(work, nullptr);
    EXPECT_EQ(settings.connection.port, "88742");
    EXPECT_EQ(settings.connection.user, "TARKON");
    EXPECT_EQ(settings.connection.database, "tarkon");
    EXPECT_EQ(settings.connection.server, "127.0.0.1");
    EXPECT_FALSE(settings.connection.password.isEmpty());
    EXPECT_EQ(settings.cisloPC, "DU");
}

TEST(SharedSettingsFile, KeysMatchWithoutCaseAndValuesLoseTheirBlanks) {
    WorkDir work;
    const SharedSettings settings = readFrom(work, "[other]\r\nIP=10.9.9.9\r\n"
                                                   "[logon]\r\nip =  db.plant.local  \r\n"
                                                   "SQLPORT=3306\r\nuser=VU\r\nCisloPC=\r\n");
    EXPECT_EQ(settings.connection.server, "db.plant.local");
    EXPECT_EQ(settings.connection.port, "3306");
    EXPECT_EQ(settings.connection.user, "VU");
    EXPECT_EQ(settings.connection.database, "tarkon") << "absent key takes its default";
    EXPECT_EQ(settings.cisloPC, "") << "a key present with an empty value is empty";
}

TEST(SharedSettingsFile, FileWithoutTheSectionGivesDefaults) {
    WorkDir work;
    EXPECT_EQ(readFrom(work, "[Jine]\r\nCisloPC=X1\r\n").cisloPC, "DU");
    EXPECT_EQ(readFrom(work, "not an ini file at all").cisloPC, "DU");
}

} // namespace
