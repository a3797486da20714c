#pragma once
#include <QString>

// A port nobody listens on now: the system's choice for a socket bound to port 0.
QString freePort();
