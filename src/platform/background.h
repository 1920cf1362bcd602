// The background network task: a detached worker per request that owns only its inputs,
// performs its work and posts exactly one closure (result or error text) to the UI thread.
// Start on the UI thread; the worker never touches the interpreter, widgets or the store.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/tk.h"

namespace background_detail {
struct DeduceResult {};
}  // namespace background_detail

// work() runs on a new detached thread and returns the result by value; the result, or the text
// of what work() threw, reaches done(result) or failed(text) on the UI thread, in one post that
// is the worker's last act. After the window closes the post is dropped.
//
// work must capture its inputs by value (never a reference into a stack frame, a widget or a
// Tcl_Obj). done and failed run on the UI thread; they travel inside the worker, so they may
// capture the window pointer and plain data only. The result type may be given explicitly
// (start_task<ParkList>(...)) or is taken from work's return type.
template <class R = background_detail::DeduceResult, class Work, class Done, class Failed>
void start_task(tk::Poster poster, Work work, Done done, Failed failed) {
    using Result = std::conditional_t<std::is_same_v<R, background_detail::DeduceResult>,
                                      std::decay_t<std::invoke_result_t<Work&>>, R>;
    std::thread([poster = std::move(poster), work = std::move(work), done = std::move(done),
                 failed = std::move(failed)]() mutable {
        std::variant<Result, std::string> outcome{std::in_place_index<1>, std::string()};
        try {
            outcome.template emplace<0>(work());
        } catch (const std::exception& e) {
            outcome.template emplace<1>(e.what());
        } catch (...) {
            outcome.template emplace<1>("unknown failure");
        }
        // One post carries both handlers, so nothing of the UI side stays behind in the worker.
        poster.post([done = std::move(done), failed = std::move(failed),
                     outcome = std::move(outcome)]() mutable {
            if (outcome.index() == 0)
                done(std::move(std::get<0>(outcome)));
            else
                failed(std::move(std::get<1>(outcome)));
        });
    }).detach();
}
