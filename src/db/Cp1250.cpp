/*
 * Converts between Unicode text and the cp1250 bytes on the wire. Bytes below 0x80 map to
 * themselves, and upperHalf gives the character of each byte from 0x80 up. Encoding reverses that
 * table through an array built on first use, with a linear scan for the few characters beyond it.
 * A character with no byte makes encode throw, while withStandIns substitutes it instead.
 * FoldedPhrase folds its phrase once and compares it with a folded table of all 256 bytes, so a
 * search never decodes the text.
 */
#include "Cp1250.h"

#include "../services/Error.h"

#include <array>

namespace velmora::db::cp1250 {
namespace {

// Unicode code points of the bytes 0x80 to 0xFF; 0 marks the five unused bytes.
constexpr std::array<char16_t, 128> upperHalf = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// The reverse of upperHalf for the characters up to U+02DD, plus the few above it.
struct EncodeTable {
    // Indexed by code point; a zero entry means no byte, which is unambiguous because encodeHigh
    // is only reached for code points of 0x80 and above.
    std::array<unsigned char, 0x2de> low{};
    EncodeTable() {
        for (int b = 0; b < 128; ++b) {
            const char16_t code = upperHalf[b];
            // Unused bytes (0) are skipped; code points at or above the array size stay out and
            // are found by the scan in encodeHigh.
            if (code && code < low.size())
                low[code] = static_cast<unsigned char>(0x80 + b);
        }
    }
};

int encodeHigh(char16_t code) {
    // A function-local static, built once on first call; C++ makes that first initialisation
    // thread-safe.
    static const EncodeTable table;
    if (code < table.low.size())
        return table.low[code] ? table.low[code] : -1;
    for (int b = 0; b < 128; ++b)
        if (upperHalf[b] == code)
            return 0x80 + b;
    return -1;
}

char16_t decodeByte(unsigned char byte) {
    // The five unused bytes decode to U+FFFD rather than to 0.
    return byte < 0x80 ? char16_t(byte) : upperHalf[byte - 0x80] ? upperHalf[byte - 0x80] : 0xFFFD;
}

// Each byte's character, folded as QString's case-insensitive search folds it.
struct FoldTable {
    std::array<char16_t, 256> folded{};
    FoldTable() {
        for (int byte = 0; byte < 256; ++byte)
            folded[size_t(byte)] =
                QChar(decodeByte(static_cast<unsigned char>(byte))).toCaseFolded().unicode();
    }
};

} // namespace

QByteArray encode(const QString& text) {
    // One byte per UTF-16 unit, so the result is exactly text.size() bytes; a surrogate unit never
    // has a byte, so a surrogate pair always throws here.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text.at(i).unicode();
        if (code < 0x80) {
            out[i] = char(code);
            continue;
        }
        const int byte = encodeHigh(code);
        if (byte < 0) {
            // A surrogate pair is joined into one code point so that the message names the whole
            // character; the hex is padded to four digits, e.g. 0x3A9 gives "03A9" and 0x1F600
            // stays "1F600".
            const char32_t point = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                       ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                       : code;
            throw Error(
                QStringLiteral("Text obsahuje znak \u201E%1\u201C (U+%2), který databáze "
                               "v kódování cp1250 neumí uložit.")
                    .arg(QString::fromUcs4(&point, 1),
                         QString::number(uint(point), 16).toUpper().rightJustified(4, u'0')));
        }
        out[i] = char(byte);
    }
    return bytes;
}

QString decode(const char* data, qsizetype size) {
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        out[i] = QChar(decodeByte(static_cast<unsigned char>(data[i])));
    }
    return text;
}

QString withStandIns(const QString& text, QChar standIn) {
    QString carried;
    carried.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text.at(i).unicode();
        if (code < 0x80 || encodeHigh(code) >= 0) {
            carried += text.at(i);
            continue;
        }
        carried += standIn;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one character, one stand-in
    }
    return carried;
}

FoldedPhrase::FoldedPhrase(const QString& phrase) {
    m_folded.reserve(size_t(phrase.size()));
    for (const QChar c : phrase)
        m_folded.push_back(c.toCaseFolded().unicode());
}

bool FoldedPhrase::foundIn(std::string_view text) const {
    // Folding every byte once here is what lets foundIn work on the raw bytes.
    static const FoldTable table;
    // Also keeps the unsigned subtraction below from wrapping.
    if (m_folded.size() > text.size())
        return false;
    const auto at = [&text](size_t i) { return table.folded[static_cast<unsigned char>(text[i])]; };
    const size_t last = text.size() - m_folded.size();
    // A plain scan from each start; an empty phrase gives last == text.size() and matches at start
    // 0, so it is found in any text, even an empty one.
    for (size_t start = 0; start <= last; ++start) {
        size_t matched = 0;
        while (matched < m_folded.size() && at(start + matched) == m_folded[matched])
            ++matched;
        if (matched == m_folded.size())
            return true;
    }
    return false;
}

} // namespace velmora::db::cp1250
