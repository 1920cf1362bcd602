// A UI-thread notification: a list of callbacks that emit() runs in the order they connected.
// UI thread only. It lets one feature say "something changed" without knowing who listens;
// LogbookApp connects the listeners when it wires the features together.
#pragma once

#include <functional>
#include <utility>
#include <vector>

template <class... Args>
class Signal {
public:
    void connect(std::function<void(Args...)> fn) { slots_.push_back(std::move(fn)); }
    bool connected() const { return !slots_.empty(); }
    void emit(Args... args) const {
        for (const auto& fn : slots_) fn(args...);
    }

private:
    std::vector<std::function<void(Args...)>> slots_;
};
