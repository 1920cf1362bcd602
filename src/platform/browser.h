// Opens a web address in the user's browser. The address is passed as one argument to the
// platform launcher (xdg-open here), never through a shell.
#pragma once

#include <string>

class Browser {
public:
    virtual ~Browser() = default;
    // True when a browser could be started.
    virtual bool open(const std::string& url);
};
