// Running the independent ADIF reader of the interoperability tests (tests/tools/adif_interop.cjs):
// a program started with its output in a file, and the JSON the reader's answer is compared with.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace outside_reader {

// Runs argv with stdout and stderr into out_file; the exit status, or -1 when it did not start.
int run(const std::vector<std::string>& argv, const std::string& out_file);

// {"KEY":"value",...} with JSON string escapes (control characters as \u00XX).
std::string json_object(const std::map<std::string, std::string>& fields);

}  // namespace outside_reader
