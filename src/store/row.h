// One result row of the store, read by column name or by position. A SQL NULL reads as
// std::nullopt. Plain data, any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> columns,
        std::vector<std::optional<std::string>> values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    const std::vector<std::string>& columns() const { return *columns_; }  // table order
    const std::vector<std::optional<std::string>>& values() const { return values_; }
    size_t size() const { return values_.size(); }

    const std::optional<std::string>& at(size_t i) const { return values_.at(i); }
    const std::optional<std::string>& at(std::string_view column) const;  // throws std::out_of_range
    // Text of a column; null reads as "".
    std::string str(std::string_view column) const { return at(column).value_or(std::string()); }
    std::string str(size_t i) const { return at(i).value_or(std::string()); }
    bool is_null(std::string_view column) const { return !at(column).has_value(); }
    long long integer(std::string_view column) const;  // 0 for null

private:
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<std::optional<std::string>> values_;
};
