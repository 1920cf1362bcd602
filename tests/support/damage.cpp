/*
 * Locates a table's or index's first page through SQLite, then overwrites a page with plain file
 * writes, behind SQLite's back. The result of root_page_of() can go straight into zero_page(), as
 * both count pages from 1.
 */
#include "support/damage.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <sqlite3.h>

long long root_page_of(const std::filesystem::path& db_file, const std::string& name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(db_file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the file cannot be read or the name is missing, so both cases end in the throw
    // below.
    long long page = -1;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name=?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) page = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (page < 1) throw std::runtime_error("no table or index " + name + " in " + db_file.string());
    return page;
}

void zero_page(const std::filesystem::path& db_file, long long page) {
    std::fstream f(db_file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[18];
    f.read(reinterpret_cast<char*>(header), sizeof header);
    // The page size is big-endian: bytes 0x10 0x00 give 4096, and page 3 then starts at offset
    // 8192. A stored 1 stands for 65536, which does not fit in two bytes.
    long long size = (header[16] << 8) | header[17];
    if (size == 1) size = 65536;
    const std::vector<char> zeros(static_cast<size_t>(size), 0);
    f.seekp((page - 1) * size);
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    if (!f) throw std::runtime_error("cannot zero page of " + db_file.string());
}
