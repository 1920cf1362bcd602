// The query of a request target, percent- and plus-decoded, by name: what a stand-in server
// reads of a form-encoded request.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Cuts the text after the first ? at each &, then each piece at its first =, and decodes only
// afterwards, so an encoded %26 or %3D stays data. For example, /x?a=1+2&b gives a the value "1 2"
// and b an empty one; a repeated name keeps its last value.
inline std::map<std::string, std::string> query_params(const std::string& target) {
    std::map<std::string, std::string> out;
    const size_t q = target.find('?');
    if (q == std::string::npos) return out;
    auto decode = [](std::string_view s) {
        std::string o;
        for (size_t i = 0; i < s.size(); ++i) {
            // A % with fewer than two characters after it is kept as it stands.
            if (s[i] == '+') o += ' ';
            else if (s[i] == '%' && i + 2 < s.size()) {
                o += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else o += s[i];
        }
        return o;
    };
    std::string_view rest = std::string_view(target).substr(q + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        out[decode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return out;
}
