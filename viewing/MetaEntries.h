#pragma once
// How a recognised marker's meta entries are ordered and which of them the current user sees.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/Records.h"

namespace kelvo::viewing {

// The author's account ID as a 32-bit number; 0 when it is absent or not a whole decimal number.
int AuthorNumber(std::string_view userId);

// Entries of one author end up next to each other, smaller author numbers first. Entries
// without an author number compare equal to every other and keep their places.
void SortByAuthor(std::vector<account::MetaJson>& entries);

enum class PayData { Cleared, Filled, Unchanged };

struct Visibility {
    bool shown = false;
    PayData pay = PayData::Unchanged;
};

// By target_term: "" shown (pay data cleared); "1" shown only to the signed-in author (pay data
// filled); "A" and "10" shown; anything else hidden.
Visibility JudgeEntry(std::string_view targetTerm, std::string_view authorId,
                      const std::optional<account::QueryJson>& account);

struct NameParts {
    std::string base;       // before the first "."
    std::string extension;  // between the first and the second "."; "" without a "."
};
NameParts SplitName(std::string_view fileName);

}  // namespace kelvo::viewing
