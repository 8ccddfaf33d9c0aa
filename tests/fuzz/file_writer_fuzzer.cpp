// libFuzzer target: the one write routine, over a folder of its own (made
// under the system's temporary folder for every input and removed after it;
// folders of runs that a finding ended are swept at the next start). The
// input is a list of steps on four names: plant a file, a link (to another
// name, maybe dangling), a folder or a FIFO there;
// write a file through WriteFileAtomically or a FileWriter that is
// abandoned; code a small picture with EncodePicture by quality or by size.
// After every step: a write that succeeded left its bytes at the name (or
// the link's target) and one that failed left the folder as it was, and no
// temporary file stays behind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "files/file_writer.h"
#include "tests/support/fake_display.h"

namespace fs = std::filesystem;

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

// Folders of runs that ended without their exit handlers (a finding ends
// the process by abort): the process named in the folder's name is gone.
void RemoveFoldersOfEndedRuns() {
    const std::string prefix = "tarnwell-fuzz-writer-";
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::temp_directory_path(), error)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), error);
    }
}

// A folder of this process's own, made for each input and removed after it:
// libFuzzer ends a run without running exit handlers.
std::string& Folder() {
    static std::string* folder = new std::string;
    return *folder;
}

void MakeFolder() {
    static const bool swept = (RemoveFoldersOfEndedRuns(), true);
    (void)swept;
    const std::string name = "tarnwell-fuzz-writer-" + std::to_string(getpid()) + "-XXXXXX";
    std::string pattern = (fs::temp_directory_path() / name).string();
    Require(mkdtemp(pattern.data()) != nullptr);
    Folder() = pattern;
}

std::string Name(int k) { return Folder() + "/n" + std::to_string(k % 4); }

// What the folder holds: name, then kind and bytes (a link: "->" and its target).
std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> seen;
    for (const fs::directory_entry& e : fs::directory_iterator(Folder())) {
        const std::string name = e.path().filename().string();
        std::error_code error;
        if (e.is_symlink(error)) {
            seen[name] = "->" + fs::read_symlink(e.path(), error).string();
        } else if (e.is_regular_file(error)) {
            std::string bytes;
            if (std::FILE* f = std::fopen(e.path().c_str(), "rb")) {
                for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) bytes += static_cast<char>(c);
                std::fclose(f);
            }
            seen[name] = "file:" + bytes;
        } else {
            seen[name] = e.is_directory(error) ? "folder" : "other";
        }
    }
    return seen;
}

std::string ReadBack(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) bytes += static_cast<char>(c);
        std::fclose(f);
    }
    return bytes;
}

void RequireNoTemporaries() {
    for (const auto& [name, kind] : Snapshot()) Require(name.rfind(".tarnwell-", 0) != 0);
}

// A 16 x 16 BMP file of `bitCount` bits whose pixels come from `seed`.
std::vector<uint8_t> SmallBitmap(uint16_t bitCount, uint8_t seed) {
    const uint32_t table = bitCount == 8 ? 1024 : 0, pixels = 16 * 16 * (bitCount / 8u);
    const uint32_t offBits = 54 + table, size = offBits + pixels;
    std::vector<uint8_t> b(size, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 0x4D42, 2);
    put(2, size, 4);
    put(10, offBits, 4);
    put(14, 40, 4);
    put(18, 16, 4);
    put(22, 16, 4);
    put(26, 1, 2);
    put(28, bitCount, 2);
    for (uint32_t i = 0; i < table / 4; ++i) put(54 + 4 * i, i * 0x010101u, 4);
    for (uint32_t i = 0; i < pixels; ++i) b[offBits + i] = static_cast<uint8_t>(i * seed + (i >> 4) * 7);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code ignored;
    MakeFolder();
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    for (int step = 0; step < 12 && at < size; ++step) {
        const uint8_t op = next(), which = next(), length = next() % 64;
        const std::string path = Name(which);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < length; ++i) bytes.push_back(next());
        switch (op % 8) {
            case 0: {  // a file of ours at the name
                fs::remove_all(path, ignored);
                std::FILE* f = std::fopen(path.c_str(), "wb");
                if (f != nullptr) {
                    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
                    std::fclose(f);
                }
                break;
            }
            case 1:  // a link to another name, which may not exist
                fs::remove_all(path, ignored);
                fs::create_symlink(fs::path(Name(which / 4)).filename(), path, ignored);
                break;
            case 2:  // a folder or a FIFO
                fs::remove_all(path, ignored);
                if (which % 2 == 0) {
                    fs::create_directory(path, ignored);
                } else {
                    mkfifo(path.c_str(), 0600);
                }
                break;
            case 3:
            case 4: {  // a whole write
                const auto before = Snapshot();
                const tarnwell::WriteStatus status = tarnwell::WriteFileAtomically(path, bytes);
                if (status.ok) {
                    Require(ReadBack(path) == std::string(bytes.begin(), bytes.end()));
                } else {
                    Require(!status.reason.empty());
                    Require(Snapshot() == before);
                }
                break;
            }
            case 5: {  // a writer abandoned half way: nothing changes
                const auto before = Snapshot();
                {
                    tarnwell::FileWriter writer;
                    if (writer.Open(path).ok) writer.Write(bytes.data(), bytes.size());
                }
                Require(Snapshot() == before);
                break;
            }
            default: {  // a picture coded into the folder, by quality or by size
                const uint16_t bitCount = which % 3 == 0 ? 24 : 8;
                const std::string bitmap = Folder() + "/picture.bmp";
                const std::vector<uint8_t> file = SmallBitmap(bitCount, static_cast<uint8_t>(length));
                if (!tarnwell::WriteFileAtomically(bitmap, file).ok) break;
                tarnwell::test::FakeDisplay display;
                tarnwell::Picture picture(bitmap.c_str(), 1 + which % 100, display);
                Require(picture.HasPixels());
                int quality = op % 2 == 0 ? length : -1;
                int kbytes = 1 + length % 8;
                const auto before = Snapshot();
                std::string failure;
                picture.EncodePicture(quality, kbytes, path.c_str(), &failure);
                Require(quality >= 0 && quality <= 100);
                if (kbytes < 0) {
                    Require(Snapshot() == before);
                } else {
                    const std::string written = ReadBack(path);
                    Require(written.size() == static_cast<size_t>(kbytes) && written.substr(0, 2) == "\xff\xd8");
                }
                fs::remove(bitmap, ignored);
                break;
            }
        }
        RequireNoTemporaries();
    }
    fs::remove_all(Folder(), ignored);
    return 0;
}
