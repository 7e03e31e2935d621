/*
 * Turns raw answer texts and bytes into records or outcome values. Record answers end in FromJson,
 * bare arrays being made into an object by ReadWrapped first; code answers are compared through
 * IsCode or IsBomCode, except the one judged by its length alone. Input that cannot be read comes
 * back as a Parsed failure or nullopt, while an unknown code falls through to the last return of
 * its function.
 */
#include "account/Answers.h"

#include <algorithm>
#include <charconv>

#include "platform/core/Base64.h"
#include "platform/core/Utf8.h"

namespace kelvo::account {
namespace {

template <class R>
Parsed<R> ReadWrapped(std::string_view member, std::string_view array) {
    return FromJson<R>(WrapArray(member, array));
}

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

bool IsCode(std::string_view answer, std::string_view code) { return answer == code; }

bool IsBomCode(std::string_view answer, std::string_view code) {
    // The size test makes the match exact; without it, a mark and the code with other text between
    // them would pass too. For "ok" the answer must have 3 + 2 = 5 bytes.
    return answer.size() == bom.size() + code.size() && answer.starts_with(bom) && answer.ends_with(code);
}

std::string WrapArray(std::string_view member, std::string_view array) {
    std::string text;
    // The 5 stands for the added characters: two quotes, two braces and a colon. "arres" with "[]"
    // becomes {"arres":[]}, 5 + 2 + 5 = 12 characters.
    text.reserve(member.size() + array.size() + 5);
    text += "{\"";
    text += member;
    text += "\":";
    text += array;
    text += '}';
    return text;
}

Parsed<QueryJson> ReadAccount(std::string_view text) { return FromJson<QueryJson>(text); }

SignIn SignInOutcome(const QueryJson& answer) {
    // Tested before the ID, so a refusal stays a refusal even if an ID came with it. An answer
    // without this member leaves it empty, which also counts as a refusal.
    if (answer.ERROR_MESSAGE != "0") return SignIn::WrongLoginOrPassword;
    return answer.ID.empty() ? SignIn::Failed : SignIn::SignedIn;
}

Parsed<QueryJsonArr> ReadMarkerList(std::span<const std::uint8_t> body) {
    if (body.size() == 2) return QueryJsonArr{};
    // The minimum keeps the offset inside a body shorter than 3 bytes. What is left is then empty,
    // and the wrapped text {"arres":} fails as JSON instead of passing for an empty list.
    const auto rest = body.subspan(std::min<std::size_t>(3, body.size()));
    return ReadWrapped<QueryJsonArr>("arres", {reinterpret_cast<const char*>(rest.data()), rest.size()});
}

Parsed<PayArr> ReadOperations(std::string_view text) { return ReadWrapped<PayArr>("arpay", text); }

Parsed<RefPayArr> ReadReferralPayments(std::string_view text) { return ReadWrapped<RefPayArr>("refarpay", text); }

Parsed<std::vector<MetaJson>> ReadMeta(std::string_view base64) {
    const auto json = DecodeBase64(base64);
    if (!json) return Parsed<std::vector<MetaJson>>::Failure("the meta text is not Base64");
    auto list = FromJson<MetaJsonArray>(*json);
    if (!list) return Parsed<std::vector<MetaJson>>::Failure(list.Error());
    // Members unknown to a record are ignored, so a lone MetaJson object can also read as a
    // MetaJsonArray without entries. An empty list therefore leads to a second read of the same
    // text, and a successful result has at least one entry.
    if (!list->t.empty()) return std::move(list->t);
    auto single = FromJson<MetaJson>(*json);
    if (!single) return Parsed<std::vector<MetaJson>>::Failure(single.Error());
    return std::vector<MetaJson>{std::move(*single)};
}

std::optional<std::int32_t> ParseBalance(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    // from_chars takes a minus but no plus, so one plus is dropped here: "+5" gives 5. In "+-5"
    // the plus stays and makes the parse fail, as does the second plus of "++5".
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses leftovers such as the "x" in "12x"; 2147483648 is refused through the
    // error code, being one above the largest value.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool IsRegistered(std::string_view answer) { return IsCode(answer, "OK"); }
bool IsProfileChanged(std::string_view answer) { return IsCode(answer, "ok"); }
bool IsTargetPaid(std::string_view answer) { return CharacterCount(answer) == 1; }
bool IsMailSent(std::string_view answer) { return IsCode(answer, "sn"); }
bool HidesStoreControls(std::string_view answer) { return IsCode(answer, "1"); }

Saved ReadAddTarget(std::string_view answer) {
    if (IsBomCode(answer, "ok")) return Saved::Saved;
    if (IsBomCode(answer, "2") || IsBomCode(answer, "3")) return Saved::NotVisible;
    if (IsBomCode(answer, "1")) return Saved::ServerError;
    return Saved::NoReaction;
}

SaveAnswer ReadAddTargetAndPay(std::string_view answer) {
    if (IsBomCode(answer, "2") || IsBomCode(answer, "3")) return {Saved::NotVisible, {}};
    if (IsBomCode(answer, "1")) return {Saved::ServerError, {}};
    if (IsBomCode(answer, "0")) return {Saved::Paid, {}};
    // Cut by the size of the first character, not by one byte, because a byte-order mark is a
    // single character of three bytes.
    return {Saved::Unpaid, std::string(answer.substr(FirstCharacterSize(answer)))};
}

}  // namespace kelvo::account
