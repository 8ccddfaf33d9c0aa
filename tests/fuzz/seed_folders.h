// The start that every seed maker shares: its two folders, the seeds' and the
// working corpus', made anew (anything left from an earlier run removed).
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

// argv[1] is the seed folder, argv[2] the corpus folder (a maker may take
// more arguments after them). Returns 0 when both are ready, otherwise the
// exit status after saying why.
inline int MakeSeedFolders(int argc, char** argv, const char* program) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER CORPUS_FOLDER\n", program);
        return 2;
    }
    std::error_code error;
    std::filesystem::remove_all(argv[1], error);
    std::filesystem::remove_all(argv[2], error);
    if (!std::filesystem::create_directories(argv[1]) || !std::filesystem::create_directories(argv[2])) {
        std::fprintf(stderr, "cannot make %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
