// The Windows pieces the `*_win.cpp` files share: the wide-text conversion
// and the scoped handle (Windows builds only; under Wine here).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "files/scoped_handle_win.h"
#include "files/wide_text_win.h"

namespace tarnwell {
namespace {

TEST(WideText, RoundTripsUtf8AndRefusesWhatDoesNotFit) {
    const std::string umlaut = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5.bmp";  // "Grüße 日.bmp"
    const std::wstring wide = WideText(umlaut, CP_UTF8);
    EXPECT_EQ(wide, L"Gr\u00FC\u00DFe \u65E5.bmp");
    EXPECT_EQ(NarrowText(wide, CP_UTF8), umlaut);
    EXPECT_EQ(WideText("", CP_UTF8), L"");
    EXPECT_EQ(NarrowText(L"", CP_UTF8), "");
    wchar_t buffer[6];
    EXPECT_TRUE(WideTextInto("a.bmp", buffer, 6, CP_UTF8));
    EXPECT_EQ(std::wstring(buffer), L"a.bmp");
    EXPECT_FALSE(WideTextInto("ab.bmp", buffer, 6, CP_UTF8));  // no room for the NUL
}

TEST(ScopedHandle, ClosesWhatItOwnsAndNotWhatItGaveUp) {
    HANDLE kept = nullptr;
    {
        const ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(event.valid());
        kept = event.get();
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(kept, &flags));  // closed with its owner
    HANDLE given = nullptr;
    {
        ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        given = event.release();
        EXPECT_FALSE(event.valid());
    }
    EXPECT_TRUE(GetHandleInformation(given, &flags));
    EXPECT_TRUE(CloseHandle(given));
    EXPECT_TRUE(ScopedHandle().Close());  // no handle: nothing to fail
}

}  // namespace
}  // namespace tarnwell
