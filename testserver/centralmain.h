// The central-server mode of the quor-testserver program.
#pragma once

#include <QStringList>

// True when the arguments ask for the central server ("--central").
bool IsCentralServerMode(const QStringList &Arguments);
// Options: --port N (0: any), --lifetime SECONDS (default 300), --ping SECONDS,
// --codepage N, --appsrv-port N, --user NAME:PASSWORD (repeatable),
// --silent-keepalive, --plain (no encryption after log-in).
// Prints "central <port>" and serves until the lifetime ends. The exit code.
int RunCentralServer(const QStringList &Arguments);
