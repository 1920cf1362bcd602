// Damage done to a real log file for the fault tests: one page overwritten with zeros, as a
// failing disk or a torn write leaves it; and the page where a table or index of the log starts.
#pragma once

#include <filesystem>
#include <string>

// The 1-based number of the first page of table or index `name` (sqlite_master's rootpage).
long long root_page_of(const std::filesystem::path& db_file, const std::string& name);
// Overwrites page `page` (1-based) of the SQLite file with zeros; the file must be closed.
void zero_page(const std::filesystem::path& db_file, long long page);
