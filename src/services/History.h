#pragma once
#include <QString>
#include <cstdint>
#include <functional>

namespace velmora {

// Escapes a text for a literal delimited by the given quote character, so that
// the text cannot end the literal. The connection provides it (see db::Connection).
using LiteralEscaper = std::function<QString(const QString& text, QChar delimiter)>;

// The INSERT into the shared activity history that every start of the program leaves.
// Values go between double quotes, escaped by `escape`.
QString ZapisHistorieM(const QString& pc, const QString& stredisko, const QString& modul,
                       const QString& misto, const LiteralEscaper& escape);

// The workstation's IPv4 address: the last one its host-name lookup lists; empty when
// the name does not resolve.
QString LocalIP();

// The program's four-part version: the program file's version resource where it has one
// (Windows), else the numbers of the build; outputs stay untouched when there is neither.
void GetBuildInfo(std::uint16_t& major, std::uint16_t& minor, std::uint16_t& release,
                  std::uint16_t& build);
// The same as the program writes it: "1.2.3.4".
QString buildVersionText();

} // namespace velmora
