// Writes the tool's manual page or bash completion script, made from its
// option rows, for the build to install:
//   make_docs man FILE | make_docs bash-completion FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/man_page.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "man") != 0 && std::strcmp(argv[1], "bash-completion") != 0)) {
        std::fputs("usage: make_docs man|bash-completion FILE\n", stderr);
        return 2;
    }
    const std::string text =
        std::strcmp(argv[1], "man") == 0 ? tarnwell::cli::ManPage() : tarnwell::cli::BashCompletion();
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
