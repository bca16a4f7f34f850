#include "agent/autostart/autostart_registry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

// After windows.h, whose declarations it uses.
#include <sddl.h>
#endif

#include "agent/autostart/registry_entry.h"
#include "agent/config/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/this_system.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The start-up list's "switched off": 03, three zero bytes, then the moment
// it was switched off (a FILETIME, never zero).
const Bytes switched_off{0x03, 0, 0, 0, 0x10, 0x5e, 0x2a, 0x91, 0x6c, 0x3d, 0xdb, 0x01};

TEST(RegistryEntry, TheRunValueQuotesThePathAndNamesItBack) {
    const std::string program = "C:\\Program Files\\Corvane \xc3\x9cn\xc3\xaf\\corvane-tray.exe";
    EXPECT_EQ(run_value_text(program), "\"" + program + "\" ");
    EXPECT_EQ(program_of_run_value(run_value_text(program)), program);

    struct Case {
        const char* value;
        std::optional<std::string> program;
    };
    const Case cases[] = {
        {"  \"C:\\Games\\corvane-tray.exe\" --quiet\t", "C:\\Games\\corvane-tray.exe"},
        {"C:\\GAMES\\Corvane-Tray.exe", "C:\\GAMES\\Corvane-Tray.exe"},
        {" C:\\Program Files\\Corvane\\corvane-tray.exe ", "C:\\Program Files\\Corvane\\corvane-tray.exe"},
        {"\"\" ", std::nullopt},
        {"\"C:\\unclosed\\corvane-tray.exe", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(program_of_run_value(c.value), c.program) << c.value;
}

TEST(RegistryEntry, OnlyANonZeroTimeInTheLastEightBytesSwitchesItOff) {
    EXPECT_EQ(startup_approved_on(), (Bytes{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    struct Case {
        std::optional<Bytes> value;
        bool approved;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {startup_approved_on(), true},
        {Bytes{0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {switched_off, false},
        {Bytes{0x03, 0x01, 0x02, 0x03}, true},
        {Bytes{0x01, 0, 0, 0, 0, 0, 0, 1}, false},
        {Bytes{}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(startup_approved(c.value), c.approved) << c.value.value_or(Bytes{}).size();
}

TEST(AutostartRegistry, APathThatIsntUnicodeHasNoEntry) {
    const auto store = autostart_registry(testing::path_that_isnt_unicode());
    ASSERT_FALSE(store);
    EXPECT_TRUE(store.error().text.ends_with(" isn't valid Unicode")) << store.error().text;
}

#ifdef _WIN32
// The entry in Wine's registry (the test prefix's), set up and read back
// with the system's own calls. The programs named never exist: Wine starts
// what a Run value names when its session starts.
constexpr const wchar_t* run = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* approved = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const wchar_t* name = L"Corvane";
const std::string program = "C:\\Corvane Tests\\Caf\xc3\xa9 \xe6\xbc\xa2\\corvane-tray.exe";
const std::wstring program_wide = L"C:\\Corvane Tests\\Caf\u00e9 \u6f22\\corvane-tray.exe";

bool key_exists(HKEY root, const wchar_t* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// A value's type and bytes, or nothing.
std::optional<std::pair<DWORD, Bytes>> stored(HKEY root, const wchar_t* key) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(root, key, name, RRF_RT_ANY | RRF_NOEXPAND | RRF_SUBKEY_WOW6464KEY, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    Bytes bytes(size);
    EXPECT_EQ(
        RegGetValueW(root, key, name, RRF_RT_ANY | RRF_NOEXPAND | RRF_SUBKEY_WOW6464KEY, &type, bytes.data(), &size),
        ERROR_SUCCESS);
    bytes.resize(size);
    return std::pair{type, bytes};
}

Bytes text_bytes(const std::wstring& text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.c_str());
    return Bytes(data, data + (text.size() + 1) * sizeof(wchar_t));
}

void set(HKEY root, const wchar_t* key, DWORD type, const Bytes& bytes) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(opened, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(opened);
}

void set_text(HKEY root, const std::wstring& text) { set(root, run, REG_SZ, text_bytes(text)); }

// Denies everyone the right to change a key's values for as long as it
// lives, as the system denies a user who isn't an administrator the machine's
// Run key, then puts the key's access entries back as they were. The right
// to change the entries themselves stays, so they can be put back.
class ValuesDenied {
public:
    ValuesDenied(HKEY root, const wchar_t* key) {
        EXPECT_EQ(RegOpenKeyExW(root, key, 0, READ_CONTROL | WRITE_DAC | KEY_WOW64_64KEY, &key_), ERROR_SUCCESS);
        DWORD size = 0;
        RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        EXPECT_EQ(RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size), ERROR_SUCCESS);
        PSECURITY_DESCRIPTOR denying = nullptr;
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x0002;;;WD)(A;;KA;;;WD)",
                                                                         SDDL_REVISION_1, &denying, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, denying), ERROR_SUCCESS);
        LocalFree(denying);
    }
    ~ValuesDenied() {
        EXPECT_EQ(RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data()), ERROR_SUCCESS);
        RegCloseKey(key_);
    }
    ValuesDenied(const ValuesDenied&) = delete;
    ValuesDenied& operator=(const ValuesDenied&) = delete;

private:
    HKEY key_ = nullptr;
    Bytes saved_;
};

class RegistryEntryInWine : public ::testing::Test {
protected:
    // The StartupApproved keys a test made are removed after it; those the
    // system keeps (as Windows does, and a new Wine prefix doesn't) stay.
    void SetUp() override {
        machine_approved_key_existed_ = key_exists(HKEY_LOCAL_MACHINE, approved);
        user_approved_key_existed_ = key_exists(HKEY_CURRENT_USER, approved);
        clear();
        store_ = autostart_registry(utf8_path(program)).value();
    }
    void TearDown() override {
        clear();
        if (!machine_approved_key_existed_) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, approved, KEY_WOW64_64KEY, 0);
        if (!user_approved_key_existed_) RegDeleteKeyExW(HKEY_CURRENT_USER, approved, KEY_WOW64_64KEY, 0);
    }
    static void clear() {
        for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            for (const wchar_t* key : {run, approved}) RegDeleteKeyValueW(root, key, name);
        }
    }
    LoginEntryStore& store() { return *store_; }
    bool is_on() {
        auto on = store_->is_on();
        EXPECT_TRUE(on) << on.error().text;
        return on && *on;
    }

    bool machine_approved_key_existed_ = false;
    bool user_approved_key_existed_ = false;
    std::unique_ptr<LoginEntryStore> store_;
};

TEST_F(RegistryEntryInWine, TheRunAndStartupApprovedValuesDecideWhetherItIsOn) {
    const std::wstring some_run = L"\"C:\\Elsewhere\\corvane-tray.exe\" ";
    struct Case {
        const char* what;
        bool machine_run;
        bool user_run;
        std::optional<Bytes> machine_approved;
        std::optional<Bytes> user_approved;
        bool on;
    };
    const Case cases[] = {
        {"absent", false, false, std::nullopt, std::nullopt, false},
        {"the user's, no switch", false, true, std::nullopt, std::nullopt, true},
        {"the user's, switched on", false, true, std::nullopt, startup_approved_on(), true},
        {"the user's, switched off by the system's list", false, true, std::nullopt, switched_off, false},
        {"the user's, a switch too short to say", false, true, std::nullopt, Bytes{0x03, 1, 2, 3}, true},
        {"machine-wide only", true, false, std::nullopt, std::nullopt, true},
        {"machine-wide, switched off there", true, false, switched_off, std::nullopt, false},
        {"the user's, switched off machine-wide", false, true, switched_off, startup_approved_on(), false},
        {"no Run value, only a switch", false, false, startup_approved_on(), startup_approved_on(), false},
    };
    for (const auto& c : cases) {
        clear();
        if (c.machine_run) set_text(HKEY_LOCAL_MACHINE, some_run);
        if (c.user_run) set_text(HKEY_CURRENT_USER, some_run);
        if (c.machine_approved) set(HKEY_LOCAL_MACHINE, approved, REG_BINARY, *c.machine_approved);
        if (c.user_approved) set(HKEY_CURRENT_USER, approved, REG_BINARY, *c.user_approved);
        EXPECT_EQ(is_on(), c.on) << c.what;
    }
}

TEST_F(RegistryEntryInWine, TurningOnWritesTheQuotedPathAndTheSwitchWhereTheSystemKeepsOne) {
    ASSERT_TRUE(store().turn_on());
    EXPECT_EQ(stored(HKEY_CURRENT_USER, run), std::pair(DWORD{REG_SZ}, text_bytes(L"\"" + program_wide + L"\" ")));
    if (!user_approved_key_existed_) {
        EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, approved));
    }
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, run), std::nullopt);
    EXPECT_TRUE(is_on());
    EXPECT_EQ(*store().registered_program(), program);

    // The player switched it off in the system's list; turning it on again switches it back on.
    set(HKEY_CURRENT_USER, approved, REG_BINARY, switched_off);
    EXPECT_FALSE(is_on());
    ASSERT_TRUE(store().turn_on());
    EXPECT_EQ(stored(HKEY_CURRENT_USER, approved), std::pair(DWORD{REG_BINARY}, startup_approved_on()));
    EXPECT_TRUE(is_on());
}

TEST_F(RegistryEntryInWine, TheRegisteredProgramIsReadAsWritten) {
    struct Case {
        std::wstring value;
        std::optional<std::string> program;
    };
    const Case cases[] = {
        {L"\"C:\\Games\\Corvane\\corvane-tray.exe\" ", "C:\\Games\\Corvane\\corvane-tray.exe"},
        {L"c:\\games\\corvane\\CORVANE-TRAY.EXE", "c:\\games\\corvane\\CORVANE-TRAY.EXE"},
        {L"\"C:\\Caf\u00e9\\corvane-tray.exe", std::nullopt},
        {L"\"\"", std::nullopt},
    };
    for (const auto& c : cases) {
        set_text(HKEY_CURRENT_USER, c.value);
        auto registered = store().registered_program();
        ASSERT_TRUE(registered) << registered.error().text;
        EXPECT_EQ(*registered, c.program) << ::testing::PrintToString(c.value);
    }
    clear();
    EXPECT_EQ(*store().registered_program(), std::nullopt);
    // The machine's value isn't the user's to name.
    set_text(HKEY_LOCAL_MACHINE, L"\"C:\\Machine\\corvane-tray.exe\" ");
    EXPECT_EQ(*store().registered_program(), std::nullopt);
    // A value that isn't text can't name a program.
    set(HKEY_CURRENT_USER, run, REG_DWORD, Bytes{1, 0, 0, 0});
    EXPECT_FALSE(store().registered_program());
}

TEST_F(RegistryEntryInWine, TurningOffRemovesBothRunValuesAndLeavesTheSwitch) {
    set_text(HKEY_LOCAL_MACHINE, L"\"C:\\Machine\\corvane-tray.exe\" ");
    ASSERT_TRUE(store().turn_on());
    set(HKEY_CURRENT_USER, approved, REG_BINARY, startup_approved_on());
    ASSERT_TRUE(store().turn_off());
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, run), std::nullopt);
    EXPECT_EQ(stored(HKEY_CURRENT_USER, run), std::nullopt);
    EXPECT_EQ(stored(HKEY_CURRENT_USER, approved), std::pair(DWORD{REG_BINARY}, startup_approved_on()));
    EXPECT_FALSE(is_on());
    // Nothing left to remove is no failure.
    EXPECT_TRUE(store().turn_off());
}

// Wine runs every program as an administrator, so the refusal a user who
// isn't one meets at the machine's Run key is made here by denying that
// key's values to everyone for the test's length.
TEST_F(RegistryEntryInWine, AMachineWideValueThatCantBeRemovedIsLeftAndTheUsersGoes) {
    set_text(HKEY_LOCAL_MACHINE, L"\"C:\\Machine\\corvane-tray.exe\" ");
    ASSERT_TRUE(store().turn_on());
    {
        const ValuesDenied denied(HKEY_LOCAL_MACHINE, run);
        const auto off = store().turn_off();
        EXPECT_TRUE(off) << off.error().text;
    }
    EXPECT_EQ(stored(HKEY_CURRENT_USER, run), std::nullopt);
    EXPECT_NE(stored(HKEY_LOCAL_MACHINE, run), std::nullopt);
    // Still on, through the machine's value: the menu shows what is true.
    EXPECT_TRUE(is_on());

    // The user's own value refused is a failure that names it.
    ASSERT_TRUE(store().turn_on());
    {
        const ValuesDenied denied(HKEY_CURRENT_USER, run);
        const auto off = store().turn_off();
        ASSERT_FALSE(off);
        EXPECT_EQ(off.error().text, "can't remove HKEY_CURRENT_USER\\" + std::string(run_key) +
                                        "\\Corvane: " + testing::system_error_words(EACCES, ERROR_ACCESS_DENIED));
    }
    EXPECT_NE(stored(HKEY_CURRENT_USER, run), std::nullopt);
}

// The start-up step over the registry: the first run's default once, then
// the rewrite when the program has moved.
TEST_F(RegistryEntryInWine, TheFirstRunTurnsItOnAndAMovedProgramIsWrittenAnew) {
    const testing::TempDir dir;
    const ConfigFolder config{dir / "config"};
    std::filesystem::create_directories(*config.location);
    std::vector<std::string> log;
    const auto log_line = [&log](const std::string& line) { log.push_back(line); };

    LoginEntry first = start_login_entry(autostart_registry(utf8_path(program)), config, utf8_path(program), log_line);
    EXPECT_TRUE(first.on);
    EXPECT_EQ(log, std::vector<std::string>{"starting at login turned on (the first run's default)"});
    EXPECT_TRUE(read_settings(config)->start_at_login_applied);

    const std::string moved = "C:\\Corvane Tests\\Moved\\corvane-tray.exe";
    log.clear();
    LoginEntry second = start_login_entry(autostart_registry(utf8_path(moved)), config, utf8_path(moved), log_line);
    EXPECT_TRUE(second.on);
    EXPECT_EQ(log, std::vector<std::string>{"starting at login now starts " + moved + " (it started " + program + ")"});
    EXPECT_EQ(*second.store->registered_program(), moved);

    // Switched off in the system's list: later starts leave it off.
    set(HKEY_CURRENT_USER, approved, REG_BINARY, switched_off);
    log.clear();
    LoginEntry third = start_login_entry(autostart_registry(utf8_path(moved)), config, utf8_path(moved), log_line);
    EXPECT_FALSE(third.on);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stored(HKEY_CURRENT_USER, approved), std::pair(DWORD{REG_BINARY}, switched_off));
}
#else
// Linux keeps no registry: the entry reads as off and can't be written.
TEST(AutostartRegistry, WithoutARegistryItIsOffAndCantBeTurnedOn) {
    const auto store = autostart_registry("/usr/bin/corvane-tray");
    ASSERT_TRUE(store);
    EXPECT_EQ(*(*store)->is_on(), false);
    EXPECT_EQ(*(*store)->registered_program(), std::nullopt);
    const auto on = (*store)->turn_on();
    ASSERT_FALSE(on);
    EXPECT_EQ(on.error().text, "this system has no registry");
    EXPECT_TRUE((*store)->turn_off());
}
#endif

}  // namespace
}  // namespace corvane
