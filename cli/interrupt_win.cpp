#include <windows.h>

#include "cli/interrupt.h"
#include "files/file_writer.h"

namespace tarnwell::cli {

namespace {

// Runs on a thread of its own. Returning FALSE hands the event on to the
// default handler, which ends the process with its usual status.
BOOL WINAPI RemoveTemporariesOnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            RemoveTemporariesInProgress();
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

void InstallInterruptCleanup() { SetConsoleCtrlHandler(RemoveTemporariesOnControl, TRUE); }

}  // namespace tarnwell::cli
