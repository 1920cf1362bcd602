/*
 * Turns comma-separated park references into a list, joins them into the stored text and checks
 * their shape. Storing, checking and appending all go through split_refs, so they agree on
 * trimming, letter case and duplicates. No state is kept between calls.
 */
#include "contacts/pota_refs.h"

#include "platform/text.h"

#include <algorithm>

namespace parks {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool alnum(char c) { return digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view trimmed(std::string_view s) { return text::trim_ascii(s); }

}  // namespace

std::vector<std::string> split_refs(std::string_view field) {
    std::vector<std::string> out;
    // Without a further comma, substr takes the whole rest and the loop ends after that part.
    // "us-1234, US-1234,,k-0001" gives US-1234 and K-0001.
    while (true) {
        size_t comma = field.find(',');
        std::string_view part = trimmed(field.substr(0, comma));
        if (!part.empty()) {
            std::string ref = text::upper_ascii(part);
            if (std::find(out.begin(), out.end(), ref) == out.end()) out.push_back(std::move(ref));
        }
        if (comma == std::string_view::npos) break;
        field.remove_prefix(comma + 1);
    }
    return out;
}

std::string join_refs(const std::vector<std::string>& refs) {
    std::string out;
    for (const auto& r : refs) {
        if (!out.empty()) out += ',';
        out += r;
    }
    return out;
}

std::string normalize_refs(std::string_view field) { return join_refs(split_refs(field)); }

bool is_park_ref(std::string_view ref) {
    size_t dash = ref.find('-');
    // The dash position equals the prefix length, so "US-1234" gives 2 and "-1234" fails with 0. A
    // second dash would land in `number` and fail the digit test.
    if (dash == std::string_view::npos || dash < 1 || dash > 4) return false;
    std::string_view prefix = ref.substr(0, dash), number = ref.substr(dash + 1);
    if (number.size() < 4 || number.size() > 5) return false;
    return std::all_of(prefix.begin(), prefix.end(), alnum) && std::all_of(number.begin(), number.end(), digit);
}

std::optional<std::string> first_unrecognised_ref(std::string_view field) {
    for (auto& ref : split_refs(field))
        if (!is_park_ref(ref)) return std::move(ref);
    return std::nullopt;
}

std::string ref_problem_text(std::string_view ref) {
    return "Park reference not recognised: " + std::string(ref);
}

std::optional<RefProblem> check_refs(std::string_view field) {
    auto bad = first_unrecognised_ref(field);
    if (!bad) return std::nullopt;
    return RefProblem{REF_PROBLEM_TITLE, ref_problem_text(*bad)};
}

std::string append_ref(std::string_view field, std::string_view ref) {
    std::vector<std::string> refs = split_refs(field);
    // `ref` may itself hold several references; each is compared in normalised form.
    for (auto& r : split_refs(ref))
        if (std::find(refs.begin(), refs.end(), r) == refs.end()) refs.push_back(std::move(r));
    return join_refs(refs);
}

std::string use_selected_park(std::string_view field, std::string_view ref, bool append) {
    // A field of only blanks and commas counts as empty, so the selected park replaces it.
    if (append && !split_refs(field).empty()) return append_ref(field, ref);
    return normalize_refs(ref);
}

}  // namespace parks
