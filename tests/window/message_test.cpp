/*
 * Tests the JSON messages the settings page sends. Each alternative of the Message variant is
 * written by message_json with "kind" first, named by message_name, and read back equal by
 * parse_message. The table must cover the variant in declaration order. Reading accepts any key
 * order and white space but refuses every other deviation, with an error that says what was wrong
 * without repeating the text.
 */
#include "agent/window/message.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// One table row: the message, its exact JSON, and the name message_name prints, which shows a
// field as "{ key: value }" and a string field in quotes.
struct Written {
    Message message;
    std::string json;
    std::string name;
};

TEST(WindowMessage, EveryKindIsWrittenTagFirstAndReadBackEqual) {
    const std::vector<Written> cases{
        {message::Ready{}, R"({"kind":"ready"})", "Ready"},
        {message::SignIn{}, R"({"kind":"signIn"})", "SignIn"},
        {message::OpenApproval{}, R"({"kind":"openApproval"})", "OpenApproval"},
        {message::CancelSignIn{}, R"({"kind":"cancelSignIn"})", "CancelSignIn"},
        {message::SignOut{}, R"({"kind":"signOut"})", "SignOut"},
        {message::KeepSignedIn{}, R"({"kind":"keepSignedIn"})", "KeepSignedIn"},
        {message::ChangeFolder{}, R"({"kind":"changeFolder"})", "ChangeFolder"},
        {message::FindAutomatically{}, R"({"kind":"findAutomatically"})", "FindAutomatically"},
        {message::LookAgain{}, R"({"kind":"lookAgain"})", "LookAgain"},
        {message::InstallAddon{}, R"({"kind":"installAddon"})", "InstallAddon"},
        {message::DeclineAddon{}, R"({"kind":"declineAddon"})", "DeclineAddon"},
        {message::SetArchiving{false}, R"({"kind":"setArchiving","on":false})", "SetArchiving { on: false }"},
        {message::SetStartAtLogin{true}, R"({"kind":"setStartAtLogin","on":true})", "SetStartAtLogin { on: true }"},
        {message::SetSetupCheck{true}, R"({"kind":"setSetupCheck","on":true})", "SetSetupCheck { on: true }"},
        {message::SetCharacterData{false}, R"({"kind":"setCharacterData","on":false})",
         "SetCharacterData { on: false }"},
        {message::OpenLiveSession{}, R"({"kind":"openLiveSession"})", "OpenLiveSession"},
        {message::ChooseLogs{}, R"({"kind":"chooseLogs"})", "ChooseLogs"},
        {message::ToggleLog{"00ff00ff00ff00ff"}, R"({"kind":"toggleLog","id":"00ff00ff00ff00ff"})",
         R"(ToggleLog { id: "00ff00ff00ff00ff" })"},
        {message::TickAll{}, R"({"kind":"tickAll"})", "TickAll"},
        {message::TickNone{}, R"({"kind":"tickNone"})", "TickNone"},
        {message::SetVisibility{Visibility::Private}, R"({"kind":"setVisibility","visibility":"private"})",
         "SetVisibility { visibility: Private }"},
        {message::UploadLogs{}, R"({"kind":"uploadLogs"})", "UploadLogs"},
        {message::CancelUpload{}, R"({"kind":"cancelUpload"})", "CancelUpload"},
        {message::CarryOn{}, R"({"kind":"carryOn"})", "CarryOn"},
        {message::StartAfresh{}, R"({"kind":"startAfresh"})", "StartAfresh"},
        {message::OpenUploadSession{}, R"({"kind":"openUploadSession"})", "OpenUploadSession"},
        {message::SetAutoUpdate{true}, R"({"kind":"setAutoUpdate","on":true})", "SetAutoUpdate { on: true }"},
        {message::CheckForUpdates{}, R"({"kind":"checkForUpdates"})", "CheckForUpdates"},
        {message::InstallUpdate{}, R"({"kind":"installUpdate"})", "InstallUpdate"},
        {message::Quit{}, R"({"kind":"quit"})", "Quit"},
        {message::Close{}, R"({"kind":"close"})", "Close"},
    };
    // Equal counts plus the index check below mean each alternative has exactly one row, so adding
    // a kind without a row fails here.
    ASSERT_EQ(cases.size(), std::variant_size_v<Message>);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.json);
        // Row i must hold the alternative with index i, which keeps the table in declaration
        // order.
        EXPECT_EQ(c.message.index(), i) << "the table follows the order of the kinds";
        EXPECT_EQ(message_json(c.message), c.json);
        EXPECT_EQ(message_name(c.message), c.name);
        const auto read = parse_message(c.json);
        // The streamed error is only evaluated when the assertion fails, so error() is never read
        // from a successful result.
        ASSERT_TRUE(read.ok()) << read.error().text;
        EXPECT_EQ(*read, c.message);
    }
}

TEST(WindowMessage, KeyOrderAndWhiteSpaceFromThePageDontMatter) {
    // The keys come in reverse order, with a space, a newline and a tab around the tokens.
    const auto read = parse_message(" {\n\"on\" : true, \"kind\":\"setArchiving\"}\t");
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(*read, Message(message::SetArchiving{true}));
}

TEST(WindowMessage, MalformedMessagesAreRefusedWithoutQuotingThem) {
    // The rows cover these rules: the text must be one JSON object with nothing after it, and
    // "kind" must be a string naming a known kind in its exact case. No key beyond the kind's own
    // is allowed, "on" must be a boolean, an id exactly 16 lower-case hex digits, and visibility
    // one of three lower-case words.
    struct Case {
        std::string text;
        std::string error_part;
    };
    // Each text carries "Zq7" somewhere, which no error may repeat.
    const std::vector<Case> cases{
        {R"({"kind":"signIn"} Zq7)", ""},
        {R"(["Zq7"])", "isn't a JSON object"},
        {R"("Zq7")", "isn't a JSON object"},
        {R"({"Zq7":1})", "no \"kind\""},
        {R"({"kind":7,"x":"Zq7"})", "no \"kind\""},
        {R"({"kind":"Zq7"})", "isn't one the window sends"},
        {R"({"kind":"SIGNIN","x":"Zq7"})", "isn't one the window sends"},
        {R"({"kind":"signIn","extra":"Zq7"})", "has the key \"kind\" only"},
        {R"({"kind":"setArchiving","Zq7":true})", "needs \"on\""},
        {R"({"kind":"setArchiving"})", "has the keys \"kind\" and \"on\" only"},
        {R"({"kind":"setArchiving","on":"Zq7"})", "\"on\" must be true or false"},
        {R"({"kind":"setArchiving","on":1,"x":"Zq7"})", "only"},
        {R"({"kind":"toggleLog","id":"Zq7"})", "16 lower-case hexadecimal digits"},
        {R"({"kind":"toggleLog","id":"00FF00FF00FF00FF"})", "16 lower-case hexadecimal digits"},
        {R"({"kind":"toggleLog","id":"00ff00ff00ff00ff0"})", "16 lower-case hexadecimal digits"},
        {R"({"kind":"setVisibility","visibility":"Zq7"})", "\"party\", \"private\" or \"public\""},
        {R"({"kind":"setVisibility","visibility":"Party"})", "\"party\", \"private\" or \"public\""},
        {R"({"kind":"signIn")", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = parse_message(c.text);
        ASSERT_FALSE(read.ok());
        EXPECT_FALSE(read.error().text.empty());
        // find("") is 0 for any text, so a row with an empty error_part only needs some non-empty
        // error.
        EXPECT_NE(read.error().text.find(c.error_part), std::string::npos) << read.error().text;
        EXPECT_EQ(read.error().text.find("Zq7"), std::string::npos) << read.error().text;
    }
}

}  // namespace
}  // namespace corvane
