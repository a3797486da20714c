#pragma once
#include "GridColumn.h"

#include <QByteArray>
#include <QString>

// A grid's column layout as a plain UTF-8 text file that a person can read and edit:
//
//   # Velmora column layout
//   # field;width;alignment;title alignment;visible;title
//   PORADI;40;center;left;1;pořadí
//   PARTIECELA;90;auto;left;1;
//
// One line per column in display order. Alignments are left, center, right, or auto
// (numbers right, the rest left) for the values; visible is 1 or 0; the title is the
// rest of the line, leading blanks included, and empty means the field name.
// Lines starting with # and empty lines are ignored.
namespace velmora {

// Throws Error naming the file and the line when the file cannot be read or parsed.
GridColumns readColumnLayout(const QString& path);
// The same for the file's content; `path` names it in errors.
GridColumns parseColumnLayout(const QString& path, const QByteArray& content);
// Throws Error naming the file when it cannot be written; the file is replaced whole or
// stays as it was.
void writeColumnLayout(const QString& path, const GridColumns& columns);

// A layout read from a file, made to follow the list's rules: the key column, which a row
// needs to say which one it is, is shown (where the file left it out, at its designed
// place).
GridColumns withKeyShown(GridColumns layout, const GridColumns& designed, const QString& key);
// Leaves out the columns of fields the list does not have; returns their names.
QStringList withoutUnknownFields(GridColumns& layout, const QStringList& fields);

} // namespace velmora
