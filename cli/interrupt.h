// The tool ended from outside (Ctrl+C, Ctrl+\, SIGTERM, SIGHUP, a broken
// output pipe, a closed console):
// the temporary files of writes in progress are removed before the process
// ends, so nothing half-written stays behind; files already renamed into
// place are complete and stay.
#pragma once

namespace tarnwell::cli {

// Installs the handlers. POSIX: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
// (a reader of standard output that has gone) remove the temporary files,
// then end the process by the same signal with its default action (a shell
// sees status 128 + signal). Windows: a console control handler removes them
// and ends the process with STATUS_CONTROL_C_EXIT, a failure.
void InstallInterruptCleanup();

}  // namespace tarnwell::cli
