#pragma once
#include <QString>

// The filter list: two history files per window key in the working directory, key.Fi_
// with the filter fragment and key.Te_ with the readable filter after each step, one
// cumulative state a line, CR LF, in the system's 8-bit code page. Every routine throws
// Error naming the file it cannot read or write, and then leaves both files as they were.
namespace velmora {

QString filterFilePath(const QString& key);
QString filterTextPath(const QString& key);

// Appends one step to both files (creating them).
void PridejFiltr(const QString& key, const QString& fragment, const QString& text);
// Empties both files; the fragment becomes empty, the text "Žádný filtr".
void SmazFiltr(const QString& key, QString& fragment, QString& text);
// Drops the last line of each file; each gives its new last line, or (with fewer than two
// lines, or no file) an empty fragment and the text "Žádný filtr".
void ZpetFiltr(const QString& key, QString& fragment, QString& text);

} // namespace velmora
