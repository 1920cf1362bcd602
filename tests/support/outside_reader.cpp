/*
 * Starts an outside program with its output captured in a file, and builds JSON text to compare an
 * answer with. The two parts share no state; run() blocks until the child ends, so its output file
 * can be read once it returns.
 */
#include "support/outside_reader.h"

#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace outside_reader {

namespace {

std::string json_string(const std::string& s) {
    std::string out = "\"";
    // Unsigned, so UTF-8 bytes from 0x80 up are not negative and pass through unescaped.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string json_object(const std::map<std::string, std::string>& f) {
    std::string out = "{";
    for (const auto& [k, v] : f) out += (out.size() > 1 ? "," : "") + json_string(k) + ":" + json_string(v);
    return out + "}";
}

// argv must hold at least the program name. A child killed by a signal also gives -1.
int run(const std::vector<std::string>& argv, const std::string& out_file) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in order: stderr copies the descriptor just opened and shares its offset, so
    // neither stream overwrites the other.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace outside_reader
