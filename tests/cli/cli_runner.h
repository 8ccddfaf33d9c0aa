// The tool run as a function, its standard output and error caught in files
// of a test's folder: what the tool's tests ask of it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {

struct CliResult {
    int status;
    std::string out, err;
};

inline CliResult RunCliIn(const test::TempDir& dir, const std::vector<std::string>& args) {
    const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    std::FILE* err = std::fopen(errPath.c_str(), "wb");
    const int status = RunCli(args, out, err);
    std::fclose(out);
    std::fclose(err);
    const std::vector<uint8_t> o = test::ReadFile(outPath), e = test::ReadFile(errPath);
    return {status, std::string(o.begin(), o.end()), std::string(e.begin(), e.end())};
}

// The member `key` of a JSON line, as its text ("67", "null").
inline std::string Member(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 4;
    return json.substr(start, json.find_first_of(",}", start) - start);
}

}  // namespace tarnwell::cli
