#include "tests/support/corpus_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace tarnwell::test {

std::string CorpusFile(const std::string& name) {
#ifdef _WIN32
    // Under Wine the Linux file system is drive Z:.
    const std::string path = std::string("Z:") + TARNWELL_SHARED_DIR + "/corpus/" + name;
#else
    const std::string path = std::string(TARNWELL_SHARED_DIR) + "/corpus/" + name;
#endif
    // Without the shared folder a corpus test would only show its symptom (a
    // load that returns -1); name what is missing and where it is looked for.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        ADD_FAILURE() << "corpus picture " << path << " is missing: the tests read real pictures from "
                      << TARNWELL_SHARED_DIR << "/corpus, the shared folder that must lie beside the clone (../shared)";
    }
    return path;
}

}  // namespace tarnwell::test
