#include <crates/CrateStatements.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(CrateValues, PartsQuantitiesAndCrateNumbers) {
    const std::pair<const char*, const char*> parts[] = {
        {"1", "01"}, {"12", "12"}, {"0", "00"}, {"", "0"}, {"3", "03"}};
    for (const auto& [typed, part] : parts)
        EXPECT_EQ(twoDigitPart(typed), part) << typed;

    const std::pair<const char*, std::optional<QString>> quantities[] = {
        {"500", "500"},          {"", ""},
        {"12,5", "12.5"},        {"12.5", "12.5"},
        {"1e5", std::nullopt},   {"-5", std::nullopt},
        {",5", std::nullopt},    {"5,", std::nullopt},
        {"1,2,3", std::nullopt}, {"5;drop", std::nullopt}};
    for (const auto& [typed, quantity] : quantities)
        EXPECT_EQ(crateQuantity(typed), quantity) << typed;

    for (const char* good : {"0", "1", "4300", "0042"})
        EXPECT_TRUE(isCrateNumber(good)) << good;
    for (const char* bad : {"", "4301", "12345", "-1", "1 ", "x"})
        EXPECT_FALSE(isCrateNumber(bad)) << bad;
}

TEST(CrateValues, CratesBelongToALotByItsWholeCode) {
    EXPECT_TRUE(crateOfLot("25-1-01", "25-1"));
    EXPECT_TRUE(crateOfLot("25-1", "25-1"));
    EXPECT_FALSE(crateOfLot("25-12-01", "25-1"));
    EXPECT_FALSE(crateOfLot("", "25-1"));
}

} // namespace
