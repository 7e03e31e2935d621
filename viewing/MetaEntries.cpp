/*
 * Decides the order and visibility of meta entries and splits file names. SortByAuthor rests on
 * AuthorNumber, whose 0 marks an entry that takes no part in the sort; JudgeEntry and SplitName
 * work on their arguments alone.
 */
#include "viewing/MetaEntries.h"

#include <algorithm>
#include <charconv>

namespace kelvo::viewing {

int AuthorNumber(std::string_view userId) {
    int value = 0;
    const auto [end, ec] = std::from_chars(userId.data(), userId.data() + userId.size(), value);
    // The whole text has to be consumed: "12a" gives 0, as do an empty text and a number too large
    // for int, while "-5" is accepted.
    if (ec != std::errc() || end != userId.data() + userId.size()) return 0;
    return value;
}

void SortByAuthor(std::vector<account::MetaJson>& entries) {
    // The numbered entries are sorted among the places they hold; the others stay where they are.
    std::vector<std::size_t> places;
    std::vector<account::MetaJson> numbered;
    // User IDs "7", "x", "3" give places 0 and 2, and the entries come back as "3", "x", "7".
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (AuthorNumber(entries[i].user_id) != 0) {
            places.push_back(i);
            numbered.push_back(std::move(entries[i]));
        }
    std::stable_sort(numbered.begin(), numbered.end(), [](const account::MetaJson& a, const account::MetaJson& b) {
        return AuthorNumber(a.user_id) < AuthorNumber(b.user_id);
    });
    for (std::size_t k = 0; k < places.size(); ++k) entries[places[k]] = std::move(numbered[k]);
}

Visibility JudgeEntry(std::string_view targetTerm, std::string_view authorId,
                      const std::optional<account::QueryJson>& account) {
    if (targetTerm.empty()) return {true, PayData::Cleared};
    // Without the test for an empty ID, an account that has none would match an entry without an
    // author.
    if (targetTerm == "1") return {account && !account->ID.empty() && account->ID == authorId, PayData::Filled};
    if (targetTerm == "A" || targetTerm == "10") return {true, PayData::Unchanged};
    return {false, PayData::Unchanged};
}

NameParts SplitName(std::string_view fileName) {
    const auto dot = fileName.find('.');
    if (dot == std::string_view::npos) return {std::string(fileName), ""};
    // "clip.tar.gz" gives "clip" and "tar".
    const auto rest = fileName.substr(dot + 1);
    return {std::string(fileName.substr(0, dot)), std::string(rest.substr(0, rest.find('.')))};
}

}  // namespace kelvo::viewing
