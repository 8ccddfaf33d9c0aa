// What the whole-process benchmarks share: running a program as a process
// and measuring it (wall time, CPU time, peak memory), finding programs on
// PATH, medians, and reading the tool's JSON lines.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwell::bench {

struct Run {
    double seconds = -1;     // wall time
    double cpuSeconds = 0;   // user + system time of the process
    double peakMiB = 0;      // peak resident memory
    int status = -1;         // exit status; -1 when it did not exit normally
};

// Runs `args` as a process with stdout to `out` (or /dev/null) and stderr to
// /dev/null, with `environment` ("NAME=value") added to its environment, and
// measures it with wait4.
inline Run Measure(const std::vector<std::string>& args, const std::string& out = "/dev/null",
                   const std::vector<std::string>& environment = {}) {
    Run run;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_WRONLY);
        if (o >= 0) dup2(o, 1);
        if (n >= 0) dup2(n, 2);
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// `name` as found on PATH (or itself when it holds a slash and is executable);
// empty when not found.
inline std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

// A time for a table ("0.123 s"), "-" for one not measured.
inline std::string SecondsText(double seconds) {
    char text[32] = "-";
    if (seconds >= 0) std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// a / b for a table ("0.85"), "-" when either was not measured.
inline std::string RatioText(double a, double b) {
    char text[32] = "-";
    if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every value of the integer member `key` in the tool's JSON lines.
inline std::vector<int> IntegerFields(const std::string& json, const std::string& key) {
    std::vector<int> values;
    const std::string marker = "\"" + key + "\": ";
    for (size_t at = json.find(marker); at != std::string::npos; at = json.find(marker, at + 1)) {
        if (json.compare(at + marker.size(), 4, "null") != 0) values.push_back(std::atoi(json.c_str() + at + marker.size()));
    }
    return values;
}

}  // namespace tarnwell::bench
