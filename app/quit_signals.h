// SIGINT and SIGTERM as a request to end the run, for the programs that run until stopped (the
// players, the capture, scenetool's watch). POSIX only; no SDL.
#pragma once

// Runs `handler` on SIGINT and SIGTERM, without SA_RESTART (a blocking read or wait returns
// with EINTR, so a waiting loop can look at its flag), and unblocks both: a blocked signal
// mask survives fork and exec, so a launcher or service manager that blocks them would leave
// them pending until the run ends by itself. Call before any thread starts, so that every
// thread inherits the unblocked mask.
void catchQuitSignals(void (*handler)(int));
