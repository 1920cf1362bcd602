// The background network task: a detached worker per request that owns only its inputs,
// performs its work and posts exactly one closure (result or error text) to the UI thread.
// Start on the UI thread; the worker never touches the interpreter, widgets or the store.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "platform/tk.h"

// work() runs on a new thread; its result (or the failure's text) reaches done/failed on the
// UI thread. After the window closes the post is dropped.
template <class Result>
void start_task(tk::Poster poster, std::function<Result()> work, std::function<void(Result)> done,
                std::function<void(std::string)> failed) {
    std::thread([poster = std::move(poster), work = std::move(work), done = std::move(done),
                 failed = std::move(failed)]() mutable {
        try {
            Result r = work();
            poster.post([done = std::move(done), r = std::move(r)]() mutable { done(std::move(r)); });
        } catch (const std::exception& e) {
            std::string msg = e.what();
            poster.post([failed = std::move(failed), msg]() { failed(msg); });
        } catch (...) {
            poster.post([failed = std::move(failed)]() { failed("unknown failure"); });
        }
    }).detach();
}
