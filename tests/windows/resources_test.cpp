// The programs' resources, linked into this test as into the programs: the
// icon group, the manifest with its DPI and code page settings, and no
// console window for a GUI program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string manifest() {
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!r) return {};
    HGLOBAL g = LoadResource(nullptr, r);
    return std::string(static_cast<const char*>(LockResource(g)), SizeofResource(nullptr, r));
}

TEST(Resources, IconGroupWithTheLargeSize) {
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(r, nullptr);
    HICON big = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0));
    ASSERT_NE(big, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(big, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 256);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(big);
}

TEST(Resources, ManifestAsksForPerMonitorDpiAndUtf8) {
    const std::string m = manifest();
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"),
              std::string::npos);
    EXPECT_NE(m.find(">true/pm</dpiAware>"), std::string::npos);
    EXPECT_NE(m.find(">UTF-8</activeCodePage>"), std::string::npos);
}

}  // namespace
