/*
 * Pins down how the service's raw answers become outcomes, numbers and records. Short codes are
 * compared as whole texts, so a stray blank, line feed or change of case gives a different result;
 * longer answers are parsed as JSON, some after a leading mark or a Base64 layer has been removed.
 * The tests are mostly tables that put accepted answers next to near misses.
 */
#include <gtest/gtest.h>

#include "account/Answers.h"
#include "platform/core/Base64.h"

namespace kelvo::account {
namespace {

// Held as a std::string so that B + "ok" joins the two into a new text.
const std::string B(bom);

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Answers, CodesCompareWholeTextsWithTheMarkIncluded) {
    // Exactly one mark must stand before the code: a missing mark, a second mark or a trailing
    // line feed makes the texts unequal.
    EXPECT_TRUE(IsBomCode(B + "ok", "ok"));
    EXPECT_FALSE(IsBomCode("ok", "ok"));
    EXPECT_FALSE(IsBomCode(B + "ok\n", "ok"));
    EXPECT_FALSE(IsBomCode(B + B + "ok", "ok"));
    EXPECT_FALSE(IsCode(B + "OK", "OK"));
    // Case matters and differs between answers: registration succeeds with "OK", a profile change
    // with "ok".
    EXPECT_TRUE(IsRegistered("OK"));
    EXPECT_FALSE(IsRegistered("ok"));
    EXPECT_FALSE(IsRegistered(" OK"));
    EXPECT_FALSE(IsRegistered(B + "OK"));
    EXPECT_TRUE(IsProfileChanged("ok"));
    EXPECT_FALSE(IsProfileChanged("OK"));
    EXPECT_TRUE(IsMailSent("sn"));
    EXPECT_FALSE(IsMailSent("sn\r\n"));
    EXPECT_TRUE(HidesStoreControls("1"));
    for (const char* shown : {"0", "", "true", " 1"}) EXPECT_FALSE(HidesStoreControls(shown)) << shown;
}

TEST(Answers, PayTargetsCountsCharactersNotBytes) {
    // A single character means paid, whatever it is. The Cyrillic letter takes two bytes and the
    // mark three, yet each counts as one, so a byte count would refuse them.
    for (const char* paid : {"0", "1", "x", "ж", "\xEF\xBB\xBF"}) EXPECT_TRUE(IsTargetPaid(paid)) << paid;
    for (const char* unpaid : {"", "10", "жж", "1\n"}) EXPECT_FALSE(IsTargetPaid(unpaid)) << unpaid;
}

TEST(Answers, AddTargetCodes) {
    EXPECT_EQ(ReadAddTarget(B + "ok"), Saved::Saved);
    EXPECT_EQ(ReadAddTarget(B + "1"), Saved::ServerError);
    EXPECT_EQ(ReadAddTarget(B + "2"), Saved::NotVisible);
    EXPECT_EQ(ReadAddTarget(B + "3"), Saved::NotVisible);
    // Anything outside the known codes falls through to NoReaction, including "ok" without its
    // mark and an empty answer.
    for (const std::string& other : {std::string("ok"), B + "0", B + "ok ", B + "4", std::string()})
        EXPECT_EQ(ReadAddTarget(other), Saved::NoReaction) << other;
}

TEST(Answers, AddTargetAndPayYieldsTheTargetUidOfAnyOtherAnswer) {
    struct Case {
        std::string answer;
        Saved outcome;
        std::string uid;
    };
    // An answer that is none of the four codes loses its first character unchecked, and the rest
    // becomes the UID: the mark plus "9f3c0a2b" gives "9f3c0a2b", while a bare "ok" gives "k". A
    // lone mark or an empty answer leaves an empty UID, still with the outcome Unpaid.
    const Case cases[] = {
        {B + "0", Saved::Paid, ""},
        {B + "1", Saved::ServerError, ""},
        {B + "2", Saved::NotVisible, ""},
        {B + "3", Saved::NotVisible, ""},
        {B + "9f3c0a2b", Saved::Unpaid, "9f3c0a2b"},
        {B + "ok", Saved::Unpaid, "ok"},
        {"ok", Saved::Unpaid, "k"},           // without the mark the first letter goes
        {"жuid", Saved::Unpaid, "uid"},       // the first character, two bytes
        {B + "0 ", Saved::Unpaid, "0 "},
        {B, Saved::Unpaid, ""},
        {"", Saved::Unpaid, ""},
    };
    for (const auto& c : cases) {
        const auto read = ReadAddTargetAndPay(c.answer);
        EXPECT_EQ(read.outcome, c.outcome) << c.answer;
        EXPECT_EQ(read.targetUid, c.uid) << c.answer;
    }
}

TEST(Answers, BalanceIsASigned32BitIntegerWithBlanksAround) {
    EXPECT_EQ(ParseBalance("149"), 149);
    EXPECT_EQ(ParseBalance(" \t-20\r\n"), -20);
    EXPECT_EQ(ParseBalance("+7"), 7);
    // The largest value that fits; 2147483648 in the list below is one more and is refused instead
    // of wrapping round.
    EXPECT_EQ(ParseBalance("2147483647"), 2147483647);
    // Blanks are allowed around the number but not inside it, and at most one sign may precede the
    // digits.
    for (const char* bad : {"", " ", "2147483648", "1 2", "12a", "1.5", "+-1", "+", "\xEF\xBB\xBF" "5"})
        EXPECT_FALSE(ParseBalance(bad)) << bad;
}

TEST(Answers, SignInOutcomes) {
    QueryJson answer;
    // The message outweighs the ID: "1" means wrong credentials even though an ID is present.
    answer.ERROR_MESSAGE = "1";
    answer.ID = "5";
    EXPECT_EQ(SignInOutcome(answer), SignIn::WrongLoginOrPassword);
    answer.ERROR_MESSAGE = "0";
    EXPECT_EQ(SignInOutcome(answer), SignIn::SignedIn);
    // A "0" message alone is not enough; without an ID the sign-in counts as failed.
    answer.ID.clear();
    EXPECT_EQ(SignInOutcome(answer), SignIn::Failed);
    // An empty message gives the same outcome as "1".
    answer.ERROR_MESSAGE.clear();
    EXPECT_EQ(SignInOutcome(answer), SignIn::WrongLoginOrPassword);
}

TEST(Answers, MarkerListByteRule) {
    const std::string markers = R"([{"id":"7","foto_prev":"http://m/p.jpg","target_term":"1"},{"id":"8"}])";
    struct Case {
        std::string body;
        std::size_t count;  // markers read
        bool ok;
    };
    // A two-byte body means no markers and is not parsed. Otherwise three bytes are dropped and
    // the rest must be a JSON array, so an unmarked list loses its opening [{" and fails.
    const Case cases[] = {
        {"[]", 0, true},
        {"xy", 0, true},               // exactly two bytes: no markers, whatever they are
        {B + markers, 2, true},
        {"abc" + markers, 2, true},    // three bytes dropped unlooked-at
        {B + "[]", 0, true},
        {markers, 0, false},           // no mark: the array's own start is dropped
        {"", 0, false},
        {"[", 0, false},
        {B, 0, false},
        {B + "{}", 0, false},
    };
    for (const auto& c : cases) {
        const auto list = ReadMarkerList(Bytes(c.body));
        ASSERT_EQ(static_cast<bool>(list), c.ok) << c.body << ": " << list.Error();
        if (list) {
            EXPECT_EQ(list->arres.size(), c.count) << c.body;
        }
    }
    const auto list = ReadMarkerList(Bytes(B + markers));
    EXPECT_EQ(list->arres[0].id, "7");
    EXPECT_EQ(list->arres[0].target_term, "1");
    // The second marker has no target_term in the JSON, and a missing key reads as empty text.
    EXPECT_EQ(list->arres[1].target_term, "");
}

TEST(Answers, ArrayAnswersAreWrappedAsTheyStand) {
    EXPECT_EQ(WrapArray("arpay", "[]"), R"({"arpay":[]})");
    const auto none = ReadOperations("[]");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->arpay.empty());
    const auto operations = ReadOperations(R"([{"number":"1","color":"8","summ":"149","ostatok":"149"}])");
    ASSERT_TRUE(operations);
    EXPECT_EQ(operations->arpay.at(0).color, "8");
    const auto referrals = ReadReferralPayments(R"([{"date":"01.02.2024","reflogin":"a@b.ru","summ":"15"}])");
    ASSERT_TRUE(referrals);
    EXPECT_EQ(referrals->refarpay.at(0).reflogin, "a@b.ru");
    // Because the text is wrapped unchanged, "[]}{" becomes {"arpay":[]}{}, which starts with a
    // valid object; it must still be refused for what follows.
    for (const char* bad : {"", "{}", "[1]", "] , [", "[]}{"}) EXPECT_FALSE(ReadOperations(bad)) << bad;
}

TEST(Answers, MetaIsAnArrayElseOneEntry) {
    const auto list = ReadMeta(EncodeBase64(R"({"t":[{"user_id":"1","url":"a.mp4"},{"user_id":"2","url":"b.zip"}]})"));
    ASSERT_TRUE(list) << list.Error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].url, "b.zip");

    const auto single = ReadMeta(EncodeBase64(R"({"user_id":"9","name":"Кот","scaleX":0.75,"transparent":true})"));
    ASSERT_TRUE(single) << single.Error();
    ASSERT_EQ(single->size(), 1u);
    EXPECT_EQ((*single)[0].name, "Кот");
    EXPECT_FLOAT_EQ((*single)[0].scaleX, 0.75f);

    // An empty "t" does not mean an empty result: the outer object itself is then read as the
    // single entry.
    const auto emptyList = ReadMeta(EncodeBase64(R"({"t":[],"user_id":"4"})"));
    ASSERT_TRUE(emptyList);
    ASSERT_EQ(emptyList->size(), 1u);
    EXPECT_EQ((*emptyList)[0].user_id, "4");

    // The refusals cover each layer: bad Base64, bad JSON inside it, an array at the top level,
    // and a number where user_id must be text.
    EXPECT_FALSE(ReadMeta("not base64!"));
    EXPECT_FALSE(ReadMeta(EncodeBase64("not json")));
    EXPECT_FALSE(ReadMeta(EncodeBase64(R"([{"user_id":"1"}])")));
    EXPECT_FALSE(ReadMeta(EncodeBase64(R"({"user_id":1})")));
}

}  // namespace
}  // namespace kelvo::account
