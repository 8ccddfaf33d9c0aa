#include <windows.h>

#include "cli/interrupt.h"
#include "files/file_writer.h"

namespace tarnwell::cli {

namespace {

// Runs on a thread of its own. The process is ended here, with the status
// the default handler means to give (Wine's ended it with 0, as if the batch
// had succeeded), and at once: the other threads may be in the middle of a
// coding, and nothing they do from here on must reach the disk.
BOOL WINAPI RemoveTemporariesOnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            RemoveTemporariesInProgress();
            TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void InstallInterruptCleanup() { SetConsoleCtrlHandler(RemoveTemporariesOnControl, TRUE); }

}  // namespace tarnwell::cli
