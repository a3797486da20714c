/*
 * Tests the cp1250 folded-phrase search, which matches a Unicode phrase case-insensitively against
 * raw cp1250 bytes without decoding them. One test checks it against a case-insensitive QString
 * search over every printable byte; the other checks hand-picked phrases and the empty and
 * unencodable edge cases.
 */
#include <db/Cp1250.h>

#include <gtest/gtest.h>

using namespace velmora::db;

namespace {

// Encodes test text into the cp1250 bytes a search would be given.
std::string bytes(const QString& text) { return cp1250::encode(text).toStdString(); }

// The lookup narrows on the received bytes; the user must see the same rows as a search
// in the decoded text would give, for every character the database can hold.
TEST(FoldedPhrase, FindsWhatACaseInsensitiveSearchOfTheDecodedTextFinds) {
    // Bytes below 0x20 are left out; every byte from 0x20 to 0xFF is tried once.
    for (int code = 0x20; code < 0x100; ++code) {
        const char byte = char(code);
        const QString decoded = cp1250::decode(&byte, 1);
        const QChar c = decoded.front();
        for (const QChar phrase : {c, c.toUpper(), c.toLower(), c.toTitleCase()}) {
            // Putting the byte between "x" and "y" checks that a match is found inside a longer
            // text.
            const std::string text = std::string("x") + byte + "y";
            EXPECT_EQ(cp1250::FoldedPhrase(phrase).foundIn(text),
                      (QStringLiteral("x") + decoded + QStringLiteral("y"))
                          .contains(phrase, Qt::CaseInsensitive))
                << "byte " << code << ", phrase U+" << std::hex << int(phrase.unicode());
        }
    }
}

TEST(FoldedPhrase, FindsAPhraseAnywhereInAText) {
    const std::string grower = bytes(QStringLiteral("Zemědělská společnost Kroměříž a.s. 12"));
    const struct {
        const char* phrase;
        bool found;
    } cases[] = {
        {"KROMĚŘÍŽ a.s. 12", true}, {"zemědělská", true},
        {"a.s. 12", true},          {"kromeriz", false},
        {"a.s. 123", false},        {"ZEMĚDĚLSKÁ SPOLEČNOST KROMĚŘÍŽ A.S. 12X", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp1250::FoldedPhrase(QString::fromUtf8(c.phrase)).foundIn(grower), c.found)
            << c.phrase;
    // The match from position 0 fails at the third byte; the search must then resume at position 1
    // to find "aab".
    EXPECT_TRUE(cp1250::FoldedPhrase(QStringLiteral("aab")).foundIn("aaab"))
        << "a start that fails part-way";
    EXPECT_FALSE(cp1250::FoldedPhrase(QStringLiteral("a")).foundIn({}));
    EXPECT_TRUE(cp1250::FoldedPhrase().isEmpty());
    // A character with no cp1250 byte can never be found.
    EXPECT_FALSE(cp1250::FoldedPhrase(QStringLiteral("😀")).foundIn(grower));
}

} // namespace
