// The file of a connection, so a worker can open its own connection to the same log (a long
// job such as storing a downloaded park list must not hold the UI thread). Any thread.
#pragma once

#include <string>

#include "store/database.h"

// The path of the main database file of db ("" for an in-memory one).
std::string database_file(const Database& db);
