// A fresh temporary folder removed at the end of the test; optionally the data folder of the app.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the guard, restoring the old state after.
class EnvGuard {
public:
    EnvGuard(std::string name, const std::string* value);  // value null: unset
    EnvGuard(std::string name, const std::string& value) : EnvGuard(std::move(name), &value) {}
    ~EnvGuard();
private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

std::string read_file(const std::filesystem::path& p);
// Every name in the folder and below it, relative to it with / between folders, sorted (under
// Windows only folders whose path is within 260 characters list).
std::vector<std::string> listing(const std::filesystem::path& dir);
void write_file(const std::filesystem::path& p, const std::string& content);
