#include <signal.h>

#include "cli/interrupt.h"
#include "files/file_writer.h"

namespace tarnwell::cli {

namespace {

// Runs once per process: SA_RESETHAND has put the default action back, and
// SA_NODEFER leaves the signal unblocked, so raising it again ends the process.
void RemoveTemporariesAndEnd(int signal) {
    RemoveTemporariesInProgress();
    raise(signal);
}

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    // SIGQUIT (Ctrl+\) ends the tool as SIGINT does; SIGPIPE comes when whoever
    // reads standard output has gone (`| head -n 1`): the batch ends there too,
    // as a failure, with nothing half-written left.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction previous {};
        // A signal ignored when the tool started (nohup, a background job) stays ignored.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace tarnwell::cli
