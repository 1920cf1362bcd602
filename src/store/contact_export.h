// The exports' own read of the log: every contact with all its columns, oldest or newest first,
// in pages of a few thousand rows on a connection of its own, each page its own short read, so a
// save in the window never waits on an export however large the log. One thread at a time (the
// export worker).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "store/connection.h"
#include "store/row.h"

struct sqlite3;

class ContactExportReader {
public:
    enum class Order { OldestFirst, NewestFirst };  // qso_utc by text, ties by id

    // Opens db_path read-only with the store's lock wait. Throws StoreError.
    ContactExportReader(const std::string& db_path, Order order);
    ~ContactExportReader();
    ContactExportReader(const ContactExportReader&) = delete;
    ContactExportReader& operator=(const ContactExportReader&) = delete;

    size_t count();  // contacts in the log now
    // The next page of rows (up to `page` of them) after the last one given; empty at the end.
    // Rows saved meanwhile after the last one given are still read. Throws StoreError.
    std::vector<Row> next_page(size_t page = 2000);
    // The table's column names in table order.
    const std::vector<std::string>& columns();

private:
    sqlite3* conn_ = nullptr;
    Order order_;
    bool started_ = false;
    std::string last_utc_;
    long long last_id_ = 0;
    std::shared_ptr<std::vector<std::string>> columns_;
};
