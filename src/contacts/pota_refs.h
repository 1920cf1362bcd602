// Park reference fields: splitting "us-1234, US-5678" into references, the stored form
// "US-1234,US-5678", the shape check and appending a park. Pure text functions, any thread.
// It exists so the form, the activation count, the upload files and the hunter totals split alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parks {

// The references of a field, in order: split at ",", each part trimmed of blanks and tabs and
// upper-cased (ASCII), empty parts dropped, a reference seen earlier in the field dropped.
std::vector<std::string> split_refs(std::string_view field);

// References joined by "," without blanks ("US-1234,US-5678").
std::string join_refs(const std::vector<std::string>& refs);

// The stored text of a field: join_refs(split_refs(field)).
std::string normalize_refs(std::string_view field);

// One to four ASCII letters or digits, "-", four or five digits ("US-1234", "VE-12345", "9A-0001").
// Upper and lower case letters both pass; split_refs has already upper-cased them.
bool is_park_ref(std::string_view ref);

// The first reference of the field that fails is_park_ref, or nullopt when all pass (an empty
// field passes: whether a park is required is the role's check).
std::optional<std::string> first_unrecognised_ref(std::string_view field);

// The warning box that stops a save when a reference is not recognised.
struct RefProblem {
    std::string title;    // "POTA"
    std::string message;  // "Park reference not recognised: {ref}"
};
inline constexpr const char* REF_PROBLEM_TITLE = "POTA";
std::string ref_problem_text(std::string_view ref);
// The problem of the first unrecognised reference of the field, or nullopt.
std::optional<RefProblem> check_refs(std::string_view field);

// The stored text after adding `ref` to the end of the field; unchanged (but normalised) when the
// field holds it already. An empty `ref` only normalises.
std::string append_ref(std::string_view field, std::string_view ref);

// The field after "Use Selected Park": with `append` (Shift held) and a field that already holds
// a park, append_ref; otherwise the selected park alone (normalised).
std::string use_selected_park(std::string_view field, std::string_view ref, bool append);

}  // namespace parks
