#include "cli/output_name.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

#include "workspace/output_name.h"
#include "picture/file_path.h"

namespace tarnwell::cli {

namespace fs = std::filesystem;

std::string OutputPathFor(const std::string& input, const std::string& output, const std::string& outDir) {
    if (!output.empty()) return output;
    const std::string name = ToolOutputNameFor(input);
    if (outDir.empty()) return name;
    // Joined by hand so the directory keeps the separators it was given.
    const char last = outDir.back();
    const bool separated = last == '/' || last == '\\';
    return outDir + (separated ? "" : "/") + LastPathComponent(name);
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::equivalent(FileSystemPath(a), FileSystemPath(b), error)) return true;
    // equivalent() needs both files to exist; compare the normalised absolute forms otherwise.
    const fs::path pa = fs::weakly_canonical(fs::absolute(FileSystemPath(a), error), error);
    const fs::path pb = fs::weakly_canonical(fs::absolute(FileSystemPath(b), error), error);
#ifdef _WIN32
    // Windows file names do not tell case apart.
    auto lower = [](std::wstring s) {
        for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
        return s;
    };
    return lower(pa.wstring()) == lower(pb.wstring());
#else
    return pa == pb;
#endif
}

}  // namespace tarnwell::cli
