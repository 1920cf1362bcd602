// A small ADIF (ADI) reader for the test side: the header's fields and each record's fields,
// read by the length of each tag, the length counted in Unicode code points as the writer does.
// Header-only and independent of the writer, so a round trip checks one against the other.
#pragma once

#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adif_test {

using Fields = std::map<std::string, std::string>;  // upper-case field name -> value

struct Document {
    Fields header;
    std::vector<Fields> records;
};

// Bytes of the first `count` code points of `s` from `pos`; nullopt when `s` ends first.
inline std::optional<size_t> code_point_bytes(std::string_view s, size_t pos, size_t count) {
    size_t i = pos;
    for (size_t cp = 0; cp < count; ++cp) {
        if (i >= s.size()) return std::nullopt;
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i - pos;
}

// Reads a whole file; nullopt when a tag is malformed or a value runs past the end.
inline std::optional<Document> read(std::string_view text) {
    Document doc;
    Fields current;
    bool in_header = text.empty() || text[0] != '<';  // text before the first tag opens a header
    if (!in_header) {
        // A file that opens with a tag has a header only if an <EOH> follows.
        std::string upper(text);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        in_header = upper.find("<EOH>") != std::string::npos;
    }
    size_t i = 0;
    while (true) {
        size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) break;
        size_t gt = text.find('>', lt);
        if (gt == std::string_view::npos) return std::nullopt;
        std::string_view inside = text.substr(lt + 1, gt - lt - 1);
        size_t colon = inside.find(':');
        std::string name(inside.substr(0, colon));
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name.empty()) return std::nullopt;
        i = gt + 1;
        if (colon == std::string_view::npos) {
            if (name == "EOH") {
                if (!in_header) return std::nullopt;
                doc.header = current;
                current.clear();
                in_header = false;
            } else if (name == "EOR") {
                if (in_header) return std::nullopt;
                doc.records.push_back(current);
                current.clear();
            } else {
                return std::nullopt;
            }
            continue;
        }
        std::string_view length_field = inside.substr(colon + 1);
        length_field = length_field.substr(0, length_field.find(':'));  // an optional ":type" follows the length
        if (length_field.empty()) return std::nullopt;
        size_t len = 0;
        for (char c : length_field) {
            if (c < '0' || c > '9' || len > 100000000) return std::nullopt;
            len = len * 10 + static_cast<size_t>(c - '0');
        }
        auto bytes = code_point_bytes(text, i, len);
        if (!bytes) return std::nullopt;
        if (current.count(name)) return std::nullopt;  // a field twice in one record
        current[name] = std::string(text.substr(i, *bytes));
        i += *bytes;
    }
    if (!current.empty()) return std::nullopt;  // fields after the last <EOR>
    return doc;
}

}  // namespace adif_test
