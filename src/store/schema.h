// The log file's schema as numbered migrations: PRAGMA user_version holds the number of the last
// one a file has had, and opening a file applies the later ones in order, each in one
// transaction with its new number. A file written before the numbering (user_version 0) gets
// all of them; the first is written so that it completes any such file without losing a row.
#pragma once

struct sqlite3;

namespace schema {

// The number of the newest migration: the user_version of a file this program has opened.
int current_version();

// The file's user_version.
int version_of(sqlite3* db);

// Applies the migrations above the file's version, in order. Throws StoreError (the failed
// migration is rolled back; the ones before it stay). A file of a newer program is left as it is.
void migrate(sqlite3* db);

}  // namespace schema
