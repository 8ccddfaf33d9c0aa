// tarnwell.com started as a Windows shell starts it, with one command
// line: the program expands its unquoted wildcards itself, takes file names
// in any language, and writes UTF-8 (Windows builds only; under Wine here).
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/scoped_handle_win.h"
#include "files/wide_text_win.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/disk_snapshot.h"

namespace tarnwell::cli {
namespace {

std::wstring Wide(const std::string& utf8) { return WideText(utf8, CP_UTF8); }

// The program's path as Windows sees it: the build's Unix paths are on
// Wine's Z: drive.
std::wstring ProgramPath() {
    std::wstring path = Wide(TARNWELL_CLI_PATH);
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

struct Outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;
};

std::string ReadWide(const std::wstring& path) {
    std::string text;
    if (std::FILE* f = _wfopen(path.c_str(), L"rb")) {
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
        std::fclose(f);
    }
    return text;
}

// Starts the program in `folder` with `arguments` after its quoted name, as
// cmd.exe passes them on, and collects its output.
Outcome Start(const std::wstring& folder, const std::wstring& arguments) {
    const std::wstring outPath = folder + L"\\..\\out.txt", errPath = folder + L"\\..\\err.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ScopedHandle out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    ScopedHandle err(CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    std::wstring line = L"\"" + ProgramPath() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    Outcome run;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                       &process)) {
        const ScopedHandle child(process.hProcess), thread(process.hThread);
        WaitForSingleObject(child.get(), 60000);
        GetExitCodeProcess(child.get(), &run.status);
    }
    out.Close();
    err.Close();
    run.out = ReadWide(outPath);
    run.err = ReadWide(errPath);
    return run;
}

TEST(WindowsCommandLine, ExpandsWildcardsAndTakesNamesInAnyLanguage) {
    test::TempDir dir;
    const std::wstring folder = Wide(dir.File("pics"));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::string umlaut = "Bild_\xc3\xbc";  // Bild_ü in UTF-8
    const std::vector<uint8_t> bitmap = test::BuildBitmap({.width = 32, .height = 32});
    for (const std::string& name : {umlaut + ".bmp", std::string("a.bmp"), std::string("notes.txt")}) {
        std::FILE* f = _wfopen((folder + L"\\" + Wide(name)).c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bitmap.data(), 1, bitmap.size(), f);
        std::fclose(f);
    }
    // The wildcard is the program's to expand, in name order; the name comes back in UTF-8.
    Outcome r = Start(folder, L"info *.bmp --json");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.out, "{\"path\": \"a.bmp\", \"side\": 32, \"width\": 32, \"height\": 32, \"bitCount\": 8, \"size\": 1078, \"codedBitCount\": 8, \"pixelBytes\": 1024}\r\n"
                     "{\"path\": \"" + umlaut + ".bmp\", \"side\": 32, \"width\": 32, \"height\": 32, \"bitCount\": 8, \"size\": 1078, \"codedBitCount\": 8, \"pixelBytes\": 1024}\r\n");
    r = Start(folder, L"info ?.bmp");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(r.out.find("Filename:\t\ta.bmp\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(umlaut), std::string::npos);
    // Quoted, or matching nothing, the argument stays as it is and names no file.
    r = Start(folder, L"info \"*.bmp\" *.gif");
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err.rfind("tarnwell: *.bmp: cannot open: No such file or directory\r\n"
                          "tarnwell: *.gif: cannot open: No such file or directory\r\n"
                          "tarnwell: 2 inputs: 0 read, 2 failed, in ",
                          0),
              0u)
        << r.err;
    // A non-ASCII name typed out is read, coded and named in UTF-8.
    r = Start(folder, L"encode " + Wide(umlaut + ".bmp") + L" -q 50");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.out.rfind(" bytes written to " + umlaut + ".jpg (quality 50)\r\n"), r.out.find(' ')) << r.out;
    EXPECT_NE(GetFileAttributesW((folder + L"\\" + Wide(umlaut + ".jpg")).c_str()), INVALID_FILE_ATTRIBUTES);
    r = Start(folder, L"encode " + Wide(umlaut + ".bmp") + L" -q 50");
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err, "tarnwell: " + umlaut + ".jpg: already exists (--force replaces it)\r\n");
}

// Regression: a picture whose full path is past MAX_PATH (260 characters)
// read as "No such file or directory", though the writer took such paths.
// Every file call goes through one conversion that gives long paths the
// "\\?\" form.
TEST(WindowsCommandLine, PathsPastMaxPathAreReadAndWritten) {
    test::TempDir dir;
    std::wstring folder = Wide(dir.path());
    for (const wchar_t* part : {L"\\first-folder-of-a-deep-tree-with-a-long-name-0123456789",
                                L"\\second-folder-of-a-deep-tree-with-a-long-name-0123456789",
                                L"\\third-folder-of-a-deep-tree-with-a-long-name-0123456789",
                                L"\\fourth-folder-of-a-deep-tree-with-a-long-name-0123456789"}) {
        folder += part;
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << GetLastError();
    }
    const std::wstring input = folder + L"\\picture-with-a-long-name.bmp", output = folder + L"\\coded.jpg";
    ASSERT_GT(input.size(), 280u);
    const std::vector<uint8_t> bitmap = test::BuildBitmap({.width = 32, .height = 32});
    std::FILE* f = _wfopen((L"\\\\?\\" + input).c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bitmap.data(), 1, bitmap.size(), f);
    std::fclose(f);
    const std::wstring here = Wide(dir.path());
    Outcome r = Start(here, L"info \"" + input + L"\" --json");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(r.out.find("\"side\": 32"), std::string::npos) << r.out;
    r = Start(here, L"encode \"" + input + L"\" -q 50 -o \"" + output + L"\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + output).c_str()), INVALID_FILE_ATTRIBUTES);
    // The tree is removed by the "\\?\" names: the test folder's own removal does not reach that far.
    DeleteFileW((L"\\\\?\\" + output).c_str());
    DeleteFileW((L"\\\\?\\" + input).c_str());
    for (int level = 0; level < 4; ++level) {
        RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
        folder.resize(folder.rfind(L'\\'));
    }
}

// Regression: under Wine, Ctrl+C of a batch ended the tool with status 0, as
// if every picture had been written. The tool runs in a console of its own;
// once its first file is out, this process joins that console and sends it
// Ctrl+C. The tool removes its temporary files and ends with
// STATUS_CONTROL_C_EXIT; what it wrote is whole.
TEST(WindowsCommandLine, CtrlCOfABatchEndsWithAFailureAndLeavesOnlyWholeFiles) {
    test::TempDir dir;
    const std::wstring folder = Wide(dir.File("pics")), out = folder + L"\\out";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
    test::BitmapRecipe recipe{.width = 512, .height = 512};
    recipe.pixel = [](size_t k) { return static_cast<uint8_t>((k * 2654435761u) >> 13); };
    const std::vector<uint8_t> bitmap = test::BuildBitmap(recipe);
    std::wstring arguments = L"encode --max-size 60 --jobs 1 --force --out-dir out";
    constexpr int kPictures = 24;
    for (int i = 0; i < kPictures; ++i) {
        const std::wstring name = L"p" + std::to_wstring(i) + L".bmp";
        std::FILE* f = _wfopen((folder + L"\\" + name).c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bitmap.data(), 1, bitmap.size(), f);
        std::fclose(f);
        arguments += L" " + name;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = L"\"" + ProgramPath() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                               folder.c_str(), &startup, &process));
    const std::wstring first = out + L"\\p0.jpg";
    for (int i = 0; i < 3000 && GetFileAttributesW(first.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
    FreeConsole();
    const bool attached = AttachConsole(process.dwProcessId) != 0;
    SetConsoleCtrlHandler(nullptr, TRUE);  // this process ignores the event it sends
    const bool sent = attached && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    FreeConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    ASSERT_TRUE(sent) << "the batch ended before Ctrl+C could be sent";
    EXPECT_EQ(status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    // Every file left is a whole JPEG of the same size as the first; no temporary file stays.
    const test::DiskSnapshot left = test::SnapshotOf(dir.File("pics/out"));
    EXPECT_LT(left.size(), static_cast<size_t>(kPictures)) << "the batch was not stopped";
    for (const auto& [name, entry] : left) {
        EXPECT_EQ(name.rfind("p", 0), 0u) << "left behind: " << name;
        EXPECT_EQ(entry.bytes.size(), left.begin()->second.bytes.size()) << name;
        ASSERT_GE(entry.bytes.size(), 4u) << name;
        EXPECT_EQ(entry.bytes[entry.bytes.size() - 2], 0xFF) << name;
        EXPECT_EQ(entry.bytes.back(), 0xD9) << name;
    }
}

}  // namespace
}  // namespace tarnwell::cli
#endif
