// The file writer on Windows (run under Wine here): replacing a read-only
// file, and a file that another process holds open, and a device name.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/file_writer.h"
#include "files/scoped_handle_win.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/disk_snapshot.h"

namespace tarnwell {
namespace {

using test::DiskSnapshot;
using test::PatternBytes;
using test::ReadFile;
using test::SnapshotDifference;
using test::SnapshotOf;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<uint8_t>;

// The helper program next to this test program.
std::wstring HelperPath() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"hold_open.exe";
}

// Another process that holds a file open while it lives.
class HeldOpen {
public:
    HeldOpen(const std::string& path, const char* share) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr, input = nullptr, output = nullptr;
        const bool piped = CreatePipe(&childIn, &input, &inherit, 0) && CreatePipe(&output, &childOut, &inherit, 0);
        ScopedHandle childInput(childIn), childOutput(childOut);
        input_.reset(input);
        output_.reset(output);
        if (!piped) return;
        SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command = L"\"" + HelperPath() + L"\" \"" + std::filesystem::path(path).wstring() + L"\" " +
                               std::filesystem::path(share).wstring();
        PROCESS_INFORMATION process{};
        const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process) != 0;
        // The child's ends close here, so a helper that dies ends the read below.
        childInput.Close();
        childOutput.Close();
        if (!started) return;
        process_.reset(process.hProcess);
        const ScopedHandle thread(process.hThread);
        char c = 0;
        DWORD got = 0;
        while (::ReadFile(output_.get(), &c, 1, &got, nullptr) && got == 1 && c != '\n') said_ += c;
        while (!said_.empty() && said_.back() == '\r') said_.pop_back();
    }
    ~HeldOpen() {
        input_.Close();  // the helper's stdin ends: it closes the file
        if (process_.valid()) WaitForSingleObject(process_.get(), 20000);
    }
    bool held() const { return said_ == "held"; }
    const std::string& said() const { return said_; }

private:
    ScopedHandle input_;
    ScopedHandle output_;
    ScopedHandle process_;
    std::string said_;
};

TEST(FileWriterWindows, AReadOnlyFileIsReplacedAndStaysReadOnly) {
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    WriteFile(out, {1, 2, 3});
    const std::wstring wide = std::filesystem::path(out).wstring();
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    const WriteStatus status = WriteFileAtomically(out, PatternBytes());
    EXPECT_TRUE(status.ok) << status.reason;
    EXPECT_EQ(ReadFile(out), PatternBytes());
    EXPECT_TRUE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(SnapshotOf(dir.path()).size(), 1u);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileWriterWindows, AFileAnotherProcessHoldsOpen) {
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    const Bytes old = {1, 2, 3};
    {
        // Shared for reading only, as a viewer opens it: it cannot be
        // replaced now; the writer says why and leaves everything as it was.
        WriteFile(out, old);
        HeldOpen viewer(out, "read");
        ASSERT_TRUE(viewer.held()) << viewer.said();
        const DiskSnapshot before = SnapshotOf(dir.path());
        const WriteStatus status = WriteFileAtomically(out, PatternBytes());
        EXPECT_FALSE(status.ok);
        EXPECT_FALSE(status.reason.empty());
        const DiskSnapshot after = SnapshotOf(dir.path());
        EXPECT_TRUE(after == before) << SnapshotDifference(before, after);
    }
    {
        // Shared for deleting too: the replacement goes through.
        HeldOpen reader(out, "all");
        ASSERT_TRUE(reader.held()) << reader.said();
        const WriteStatus status = WriteFileAtomically(out, PatternBytes());
        EXPECT_TRUE(status.ok) << status.reason;
        EXPECT_EQ(ReadFile(out), PatternBytes());
    }
    EXPECT_EQ(SnapshotOf(dir.path()).size(), 1u);
}

#ifdef TARNWELL_WINE_LINKS
// Whether anything is at `path`, seen or not: Wine shows a link to nothing
// to no call, but an exclusive create fails on it (a free name's probe file
// goes again at once).
bool SomethingIsAt(const std::string& path) {
    const HANDLE probe = CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(probe);
    return false;
}

// Regression: under Wine a symbolic link at the output was replaced by a
// plain file (and the file it led to was lost), and a link to nothing was
// replaced with success. Wine shows a link as the file it leads to; the
// writer writes to the final name and refuses a link to nothing, as on
// POSIX. The links are Unix ones that the build's test fixture makes with ln
// (Wine's Win32 side makes none), in a folder on Wine's Z: drive.
TEST(FileWriterWindows, SymbolicLinksUnderWineAreWrittenThroughOrRefused) {
    std::string folder = std::string("Z:") + TARNWELL_WINE_LINKS;
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    const std::string real = folder + "\\elsewhere\\real.jpg", link = folder + "\\out.jpg",
                      dangling = folder + "\\none.jpg";
    ASSERT_EQ(ReadFile(link), (Bytes{'a', 'b', 'c'})) << "the fixture's link is not there";
    ASSERT_TRUE(SomethingIsAt(dangling)) << "the fixture's link to nothing is not there";
    // Written through, twice: the second write reaches the file too, so the link stayed a link.
    for (const Bytes& contents : {PatternBytes(), Bytes(3000, 0x61)}) {
        const WriteStatus through = WriteFileAtomically(link, contents);
        EXPECT_TRUE(through.ok) << through.reason;
        EXPECT_EQ(ReadFile(real), contents);
    }
    for (const bool replace : {true, false}) {
        const WriteStatus refused = WriteFileAtomically(dangling, PatternBytes(), WriteOptions{.replace = replace});
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.reason.find("does not exist"), std::string::npos) << refused.reason;
        EXPECT_TRUE(SomethingIsAt(dangling)) << "the link is gone";
        EXPECT_FALSE(std::filesystem::exists(folder + "\\nowhere.jpg"));
    }
    // A link that leads back to itself is named as a loop.
    const WriteStatus loop = WriteFileAtomically(folder + "\\loop.jpg", PatternBytes());
    EXPECT_EQ(loop.reason, "it is a loop of symbolic links (they lead back to themselves)");
    // out.jpg, elsewhere and elsewhere/real.jpg: no temporary file (none.jpg and loop.jpg are unseen).
    EXPECT_EQ(SnapshotOf(folder).size(), 3u);
}
#endif

TEST(FileWriterWindows, ADeviceNameIsRefused) {
    const WriteStatus status = WriteFileAtomically("NUL", PatternBytes());
    EXPECT_FALSE(status.ok);
    EXPECT_NE(status.reason.find("device"), std::string::npos) << status.reason;
}

}  // namespace
}  // namespace tarnwell
