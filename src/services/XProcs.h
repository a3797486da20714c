#pragma once
#include <QDateTime>
#include <QString>

// Small shared routines for texts, files and dates. Positions in texts count from 1,
// as they do everywhere in the program's own texts.
namespace velmora {

QString strLeft(const QString& text, int count);
QString strRight(const QString& text, int count);
// Token number `index` (from 0) between single separators; empty when there are fewer.
QString strTokenAt(const QString& text, QChar separator, int index);
QString strUpper(const QString& text);
// The text without blanks and control characters at either end.
QString strTrimControls(const QString& text);
bool strContains(const QString& part, const QString& text);
QString strReplace(const QString& text, QChar what, const QString& replacement);
// Position (from 1) of `part` at or after `start`; 0 when absent.
int strPos(const QString& part, const QString& text, int start);
// Replaces every `part` ignoring letter case; inserted replacements are not searched again.
QString strChangeU(const QString& text, const QString& part, const QString& replacement);

// Folder of the program's own files (normally that of the running program file),
// ending in a separator.
QString fileProgramPath();
// Moves the program's own files elsewhere, e.g. for a test; empty restores the default.
void setProgramFolder(const QString& folder);
// Last-modification time at two-second resolution; dayZero() when the file is not found.
QDateTime fileDate(const QString& path);
QDateTime GetFileDateTime(const QString& path);
// Starts a command line; with `wait` blocks until it ends. `hidden` has no meaning here.
bool fileExec(const QString& commandLine, bool hidden, bool wait);

// Day zero of the date system the shared database grew up with: 1899-12-30 00:00.
QDateTime dayZero();
int dateYear(const QDate& date);
// Yes/No question box; returns 6 for Yes and 7 for No.
int Mess_dotaz2(const QString& text, const QString& caption);
// "yyyy-mm-dd"; an empty or invalid date gives day zero's text.
QString VratDatumMy(const QDate& date);
// "yyyy-mm-dd hh:nn:ss" on the 24-hour clock; an invalid time gives day zero's text.
QString VratDatumCasMy(const QDateTime& dateTime);

} // namespace velmora
