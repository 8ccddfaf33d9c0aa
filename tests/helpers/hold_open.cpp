// hold_open PATH read|all: opens PATH for reading, sharing it for reading
// only ("read", as most viewers do) or for reading, writing and deleting
// ("all"), says "held" on stdout and keeps the file open until its stdin
// ends. The Windows writer tests use it as the other process.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const DWORD share = std::strcmp(argv[2], "all") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                                          : FILE_SHARE_READ;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    std::puts(file == INVALID_HANDLE_VALUE ? "failed" : "held");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
}
