#pragma once
// How the client reads the service's answers. Every rule lives here once:
//  - code answers are compared as whole texts, byte for byte: a leading byte-order mark is part
//    of the text (the JSON reader may skip one; code comparison never does);
//  - bare JSON arrays are wrapped in an object before they are read;
//  - the marker list is read from bytes: exactly 2 bytes is an empty list, otherwise the first 3
//    bytes are dropped unlooked-at;
//  - meta data is Base64 of UTF-8 JSON: a MetaJsonArray, else one MetaJson.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "account/Parsed.h"
#include "account/Records.h"

namespace kelvo::account {

// The UTF-8 byte-order mark that the service puts before several answers.
inline constexpr std::string_view bom = "\xEF\xBB\xBF";

// The answer is exactly the code.
bool IsCode(std::string_view answer, std::string_view code);
// The answer is exactly the byte-order mark followed by the code.
bool IsBomCode(std::string_view answer, std::string_view code);

// "{\"member\":" + array + "}", nothing else changed.
std::string WrapArray(std::string_view member, std::string_view array);

// "userLogin", "userPereLogin", "getUser" and the account file.
Parsed<QueryJson> ReadAccount(std::string_view text);
enum class SignIn { WrongLoginOrPassword, Failed, SignedIn };
// ERROR_MESSAGE other than "0": wrong login or password; "0" with an empty ID: failed.
SignIn SignInOutcome(const QueryJson& answer);

// "getReal", from the answer's bytes.
Parsed<QueryJsonArr> ReadMarkerList(std::span<const std::uint8_t> body);
// "listOperation".
Parsed<PayArr> ReadOperations(std::string_view text);
// "refListOperation".
Parsed<RefPayArr> ReadReferralPayments(std::string_view text);
// A recognised target's meta text.
Parsed<std::vector<MetaJson>> ReadMeta(std::string_view base64);

// "userBalans": a signed 32-bit decimal integer, blanks around it allowed.
std::optional<std::int32_t> ParseBalance(std::string_view text);

// "userRegistration": exactly "OK".
bool IsRegistered(std::string_view answer);
// "editProfile": exactly "ok".
bool IsProfileChanged(std::string_view answer);
// "PayTargets": exactly one character long ("0", "1", "x", "ж" all count).
bool IsTargetPaid(std::string_view answer);
// "sendMail", "sendMailDirector": exactly "sn".
bool IsMailSent(std::string_view answer);
// "enable": exactly "1" hides the store controls.
bool HidesStoreControls(std::string_view answer);

// "addTarget" and "addTargetAndPay".
enum class Saved {
    Saved,       // [BOM] "ok" ("addTarget")
    Paid,        // [BOM] "0" ("addTargetAndPay")
    ServerError, // [BOM] "1"
    NotVisible,  // [BOM] "2" or [BOM] "3": saved, not visible on the web site
    Unpaid,      // "addTargetAndPay", any other answer: saved, not paid; see targetUid
    NoReaction,  // "addTarget", any other answer
};
struct SaveAnswer {
    Saved outcome;
    std::string targetUid;  // Unpaid only: the answer without its first character
};
Saved ReadAddTarget(std::string_view answer);
SaveAnswer ReadAddTargetAndPay(std::string_view answer);

}  // namespace kelvo::account
