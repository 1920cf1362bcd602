// The entity fill of older contacts (stored before the DXCC entity was kept) on a connection of
// its own, in short write transactions, so it can run on a worker while the window saves: a save
// waits at most for one of them (about 4 ms) and its commit (store/lock_wait.h). Any thread (the connection is its own).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "domain/contact.h"

namespace store {

inline constexpr size_t kFillBatch = 5000;  // contacts read per step; each write holds the log ~4 ms

// Gives each contact of the log at db_path without an entity (dxcc NULL and entity empty) the one
// `fill` sets on a Contact holding only its callsign, reading `batch` contacts at a time in id
// order and writing them in transactions of about 4 ms each; a save the window waits to make
// goes first (store::writer_waiting). A contact `fill` finds no entity
// for stays as it is. A lock held by another program is waited out; `cancel` stops the fill
// between transactions (and during such a wait): what was committed stays, the next run goes on
// from there. Returns the number filled. Throws StoreError.
long long fill_missing_entities_in_batches(const std::string& db_path, const std::function<void(Contact&)>& fill,
                                           const std::atomic<bool>& cancel, size_t batch = kFillBatch);

}  // namespace store
