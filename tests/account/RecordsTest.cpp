/*
 * Pins down how the account records turn into JSON text and back: exact member names, fixed order,
 * number formatting and the error for each refused shape. A read gives a result that is first
 * tested for success, then used as the record or asked for its error. The refusal tables compare
 * only a part of the message, so its wording can grow around that part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "account/Json.h"
#include "account/Records.h"

namespace kelvo::account {
namespace {

TEST(Records, AccountReadsByExactNameIgnoringUnknownAndLeavingMissingEmpty) {
    // The lower-case "id" follows "ID" with another value, so a reader that ignored case would end
    // up with the wrong one. EXTRA nests an array in an object to show that an unknown member is
    // skipped whole.
    const auto account = FromJson<QueryJson>(
        R"({"ID":"17","LOGIN":"ivan@example.ru","NAME":"Иван","id":"wrong case","UF_BALANS":"150",)"
        R"("EXTRA":{"nested":[1,2]},"ERROR_MESSAGE":"0"})");
    ASSERT_TRUE(account) << account.Error();
    EXPECT_EQ(account->ID, "17");
    EXPECT_EQ(account->NAME, "Иван");
    EXPECT_EQ(account->UF_BALANS, "150");
    EXPECT_EQ(account->ERROR_MESSAGE, "0");
    EXPECT_EQ(account->EMAIL, "");
    EXPECT_EQ(account->PERSONAL_PHOTO, "");
}

TEST(Records, AccountWritesAllTwelveMembersInOrderOnOneLine) {
    QueryJson account;
    account.ID = "5";
    account.NAME = "Пётр \"Петя\"";
    account.UF_BALANS = "149";
    account.ERROR_MESSAGE = "0";
    // Only four members were set; the other eight must still be written, as empty strings.
    EXPECT_EQ(ToJson(account),
              R"({"ID":"5","LOGIN":"","NAME":"Пётр \"Петя\"","PASSWORD":"","LAST_NAME":"","SECOND_NAME":"",)"
              R"("PERSONAL_PHOTO":"","ACTIVE":"","EMAIL":"","PERSONAL_PHONE":"","UF_BALANS":"149",)"
              R"("ERROR_MESSAGE":"0"})");
    const auto back = FromJson<QueryJson>(ToJson(account));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->NAME, account.NAME);
}

TEST(Records, MetaWritesMembersInOrderWithShortestRoundTripFloats) {
    // 0.1 must not grow to 0.10000000000000001, while -0.30000000000000004 needs all its digits:
    // cut shorter it would read back as -0.3, a different double. A whole 1.0 is written as 1.
    Meta meta{"", "42", 1.0, 0.5625, 0.1, -0.30000000000000004, "1"};
    EXPECT_EQ(ToJson(meta),
              R"({"name":"","user_id":"42","scaleX":1,"scaleY":0.5625,"positionX":0.1,)"
              R"("positionY":-0.30000000000000004,"target_term":"1"})");
    // JSON has no spelling for NaN or infinity, so both are written as 0 and the text stays
    // readable.
    meta.scaleX = std::numeric_limits<double>::quiet_NaN();
    meta.scaleY = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ToJson(meta),
              R"({"name":"","user_id":"42","scaleX":0,"scaleY":0,"positionX":0.1,)"
              R"("positionY":-0.30000000000000004,"target_term":"1"})");
    const auto back = FromJson<Meta>(R"({"positionX":0.1,"positionY":-0.30000000000000004})");
    ASSERT_TRUE(back);
    // Compared exactly on purpose: a tolerance would hide a lost last digit.
    EXPECT_EQ(back->positionY, -0.30000000000000004);
}

TEST(Records, MetaJsonReadsFloatsFlagsAndNestedLists) {
    const auto list = FromJson<MetaJsonArray>(
        R"({"t":[{"user_id":"3","scaleX":0.5,"positionY":-2,"transparent":true,"url":"http://m/a.mp4"},)"
        R"({"name":"second","transparent":false,"target_term":"1"},{}]})");
    ASSERT_TRUE(list) << list.Error();
    // The empty object counts as an entry too, with its members left at their defaults.
    ASSERT_EQ(list->t.size(), 3u);
    EXPECT_EQ(list->t[0].user_id, "3");
    EXPECT_FLOAT_EQ(list->t[0].scaleX, 0.5f);
    EXPECT_FLOAT_EQ(list->t[0].positionY, -2.0f);
    EXPECT_TRUE(list->t[0].transparent);
    EXPECT_EQ(list->t[1].target_term, "1");
    EXPECT_FALSE(list->t[2].transparent);
    EXPECT_EQ(list->t[2].url, "");
}

// What each text does to a read: every failure names the member or says why.
TEST(Records, WrongShapesFailTheWholeRead) {
    struct Case {
        const char* text;
        const char* errorPart;  // nullptr: the read succeeds
    };
    const Case cases[] = {
        {R"({"ID":17})", "\"ID\" is not a string"},
        {R"({"ID":null,"LOGIN":"a"})", nullptr},  // null is a missing member
        {R"({"ID":["1"]})", "\"ID\" is not a string"},
        {R"({"ID":true})", "\"ID\" is not a string"},
        {R"([{"ID":"1"}])", "not an object"},
        {R"("text")", "not an object"},
        {R"({"ID":"1")", "parse"},
        {"", "parse"},
        {R"({"ID":"1"} trailing)", "parse"},
    };
    for (const auto& c : cases) {
        const auto account = FromJson<QueryJson>(c.text);
        if (!c.errorPart) {
            // The streamed text is evaluated only when the check fails, so Error() is not asked of
            // a successful read.
            EXPECT_TRUE(account) << c.text << ": " << account.Error();
        } else {
            ASSERT_FALSE(account) << c.text;
            EXPECT_NE(account.Error().find(c.errorPart), std::string::npos) << c.text << ": " << account.Error();
        }
    }
}

TEST(Records, WrongTypesInsideListsAndNumbersFail) {
    struct Case {
        const char* text;
        const char* errorPart;
    };
    // One bad entry fails the whole list. The last case is a valid JSON number and fits a double,
    // but lies far above the float limit of about 3.4e38, so it is refused rather than turned into
    // infinity.
    const Case cases[] = {
        {R"({"t":{"user_id":"1"}})", "\"t\" is not an array"},
        {R"({"t":["x"]})", "entry of \"t\" is not an object"},
        {R"({"t":[{"scaleX":"0.5"}]})", "\"scaleX\" is not a number"},
        {R"({"t":[{"transparent":1}]})", "\"transparent\" is not true or false"},
        {R"({"t":[{"scaleX":1e300}]})", "\"scaleX\" is not a 32-bit float"},
    };
    for (const auto& c : cases) {
        const auto list = FromJson<MetaJsonArray>(c.text);
        ASSERT_FALSE(list) << c.text;
        EXPECT_NE(list.Error().find(c.errorPart), std::string::npos) << c.text << ": " << list.Error();
    }
}

TEST(Records, DeepNestingIsRefusedInsteadOfFollowed) {
    // The brackets balance, so depth is the only thing wrong with this text. The arrays sit under
    // an unknown member, which shows that the limit holds for skipped values as well.
    const std::string deep = R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const auto account = FromJson<QueryJson>(deep);
    ASSERT_FALSE(account);
    EXPECT_NE(account.Error().find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::account
