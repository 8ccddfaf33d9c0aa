// The tool ended from outside (Ctrl+C, SIGTERM, SIGHUP, a closed console):
// the temporary files of writes in progress are removed before the process
// ends, so nothing half-written stays behind; files already renamed into
// place are complete and stay.
#pragma once

namespace tarnwell::cli {

// Installs the handlers. POSIX: SIGINT, SIGTERM and SIGHUP remove the
// temporary files, then end the process by the same signal with its default
// action (a shell sees status 128 + signal). Windows: a console control
// handler removes them and lets the default handler end the process.
void InstallInterruptCleanup();

}  // namespace tarnwell::cli
