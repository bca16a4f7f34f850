/*
 * Tests read_machine_text against the local machine's registry. On every system, a key that was
 * never made reads as nothing, and a well-known system value exists only on Windows. On Windows, a
 * fixture writes values of several types under keys of the test's own and deletes both trees after
 * each test.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/support/this_system.h"

namespace corvane::platform {
namespace {

using corvane::testing::on_windows;

TEST(Registry, OnlyWindowsHasOneAndAMissingValueIsNothing) {
    EXPECT_EQ(has_registry(), on_windows);
    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests\\Never Made", "InstallPath"), std::nullopt);
    const auto product = read_machine_text("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName");
    EXPECT_EQ(product.has_value(), on_windows);
}

#ifdef _WIN32
// Values an installer leaves, written into the real registry under a key of
// the test's own and read back as the game search reads them.
class RegistryValues : public ::testing::Test {
protected:
    static constexpr const wchar_t* key = L"SOFTWARE\\Corvane Tests";
    static constexpr const wchar_t* key_32 = L"SOFTWARE\\WOW6432Node\\Corvane Tests";

    void TearDown() override {
        // Both trees are deleted whether or not the test wrote them; the results are not checked,
        // so a key the test never made causes no failure.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_32);
    }
    static void set(const wchar_t* under, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, under, name, type, data, size), ERROR_SUCCESS);
    }
    // The size passed includes the terminating null, so a 3-character text is stored as 4 wide
    // characters, or 8 bytes.
    static void set_text(const wchar_t* under, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
        set(under, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
};

TEST_F(RegistryValues, TextComesBackAsUtf8AndAnythingElseIsNothing) {
    set_text(key, L"InstallPath", L"D:\\Games\\World of Warcraft\\");
    set_text(key, L"Accented", L"C:\\Jeux\\Caf\u00e9");
    set_text(key, L"Expandable", L"%ProgramFiles%\\Game", REG_EXPAND_SZ);
    const DWORD number = 7;
    set(key, L"Number", REG_DWORD, &number, sizeof number);
    // Stored without its closing null, as some installers do.
    const std::wstring unterminated = L"E:\\Game";
    set(key, L"Unterminated", REG_SZ, unterminated.data(), static_cast<DWORD>(unterminated.size() * sizeof(wchar_t)));

    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests", "InstallPath"), "D:\\Games\\World of Warcraft\\");
    // The é is stored as one UTF-16 unit and must come back as its two UTF-8 bytes.
    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests", "Accented"), "C:\\Jeux\\Caf\xc3\xa9");
    // A REG_EXPAND_SZ value comes back with its variable left unexpanded.
    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests", "Expandable"), "%ProgramFiles%\\Game");
    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests", "Unterminated"), "E:\\Game");
    // A REG_DWORD is not text, so the read gives nothing rather than a number converted to text.
    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests", "Number"), std::nullopt);
    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests", "Missing"), std::nullopt);
}

// A 32-bit installer's key is found where its name says, from this 64-bit program too.
TEST_F(RegistryValues, TheWow6432NodeKeyIsReadByItsName) {
    set_text(key_32, L"InstallPath", L"C:\\Program Files (x86)\\World of Warcraft");
    EXPECT_EQ(read_machine_text("SOFTWARE\\WOW6432Node\\Corvane Tests", "InstallPath"),
              "C:\\Program Files (x86)\\World of Warcraft");
    // The same name without WOW6432Node finds nothing, so the read does not map the plain name
    // onto the 32-bit key.
    EXPECT_EQ(read_machine_text("SOFTWARE\\Corvane Tests", "InstallPath"), std::nullopt);
}
#endif

}  // namespace
}  // namespace corvane::platform
