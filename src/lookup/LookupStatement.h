#pragma once
#include <QString>
#include <QStringList>

namespace velmora {

// The lookup dialog's list: 11 lists the register's rows, 12 the PP list's lots, 13 the
// change log's rows, each
// as an id and the searched column `sloup` (a column of the caller's list) under the
// caller's WHERE clause `vyhl`.
QStringList lookupStatement(int mode, const QString& sloup, const QString& vyhl);

} // namespace velmora
