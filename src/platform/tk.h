// The Tcl/Tk interpreter and every call into it: one Tcl_Obj per word, typed results,
// C++ commands whose exceptions become Tcl errors, namespaced variables, timers and the
// thread-safe post-to-UI queue. UI thread only, except Interp::post which any thread may call.
// It exists so that no user, file or network text is ever parsed as Tcl script.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tcl.h>

#if TCL_MAJOR_VERSION < 9 && !defined(TCL_SIZE_MAX)
typedef int Tcl_Size;
#endif

namespace tk {

// An error reported by the interpreter; what() is the interpreter's result text.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A counted reference to a Tcl_Obj (never null once constructed from a value).
class Obj {
public:
    Obj() = default;
    explicit Obj(Tcl_Obj* o) : p_(o) { if (p_) Tcl_IncrRefCount(p_); }
    Obj(const Obj& o) : Obj(o.p_) {}
    Obj(Obj&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Obj& operator=(Obj o) noexcept { std::swap(p_, o.p_); return *this; }
    ~Obj() { if (p_) Tcl_DecrRefCount(p_); }

    static Obj str(std::string_view s);
    static Obj integer(long long v);
    static Obj real(double v);
    static Obj list(std::span<const Obj> items);

    Tcl_Obj* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    std::string text() const;                     // string form ("" for null)
    long long as_int(Tcl_Interp* ip = nullptr) const;  // throws Error
    double as_double(Tcl_Interp* ip = nullptr) const;  // throws Error
    bool as_bool(Tcl_Interp* ip = nullptr) const;      // throws Error
    std::vector<Obj> elements(Tcl_Interp* ip = nullptr) const;  // list elements; throws Error

private:
    Tcl_Obj* p_ = nullptr;
};

// One word of a call: any of these converts to exactly one Tcl word.
class Arg {
public:
    Arg(std::string_view s) : o_(Obj::str(s)) {}
    Arg(const char* s) : o_(Obj::str(s)) {}
    Arg(const std::string& s) : o_(Obj::str(s)) {}
    Arg(int v) : o_(Obj::integer(v)) {}
    Arg(long v) : o_(Obj::integer(v)) {}
    Arg(long long v) : o_(Obj::integer(v)) {}
    Arg(double v) : o_(Obj::real(v)) {}
    Arg(Obj o) : o_(std::move(o)) {}
    const Obj& obj() const { return o_; }
private:
    Obj o_;
};

// A list value built from words: tk::list({"a", 1, 2.5}) is one word holding a list.
Obj list(std::initializer_list<Arg> items);
Obj list(const std::vector<std::string>& items);

class Interp;
struct PostQueueState;

// A copyable, thread-safe handle for posting closures to the UI thread. It outlives the
// interpreter safely: once the queue is closed, posts are dropped.
class Poster {
public:
    Poster() = default;
    void post(std::function<void()> fn) const;
private:
    friend class Interp;
    std::shared_ptr<PostQueueState> q_;
};

// Arguments seen by a C++ command: objv without the command name.
struct CommandArgs {
    Interp& interp;
    std::span<Tcl_Obj* const> args;
    size_t size() const { return args.size(); }
    std::string text(size_t i) const;
    double real(size_t i) const;
    long long integer(size_t i) const;
};

using CommandFn = std::function<void(CommandArgs&)>;

// An event-loop timer; ids are never reused.
using TimerId = uint64_t;

// Owns the interpreter with Tk loaded. Deleting it closes the post queue first.
class Interp {
public:
    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    Tcl_Interp* raw() const { return ip_; }

    // Runs one command; every element is one word. Returns the result; throws Error.
    Obj call(std::initializer_list<Arg> words);
    Obj call(const std::vector<Obj>& words);
    Obj callv(std::span<const Obj> words);
    // Runs prepared words (each already one Tcl word); the path every call above takes.
    // The words are borrowed: the caller holds a reference on each for the call.
    Obj invoke(Tcl_Obj* const* objv, size_t n);
    // Same, result as text.
    std::string str(std::initializer_list<Arg> words) { return call(words).text(); }

    // Runs fixed script text written by the program (never text holding outside values).
    Obj eval_fixed(const char* script);

    // Registers a Tcl command whose body is C++. Exceptions become Tcl errors carrying what().
    // The command sets no result unless the body calls set_result.
    void command(const std::string& name, CommandFn fn);
    void set_result(const Obj& o);
    // Registers ::lb::<name> running fn with no arguments; returns the command name.
    std::string action(const std::string& name, std::function<void()> fn);

    // Namespaced variables (the name must be fully qualified, e.g. ::lb::status).
    void set_var(const std::string& name, std::string_view value);
    void set_var_obj(const std::string& name, const Obj& value);
    std::string get_var(const std::string& name) const;  // "" when unset
    Obj get_var_obj(const std::string& name) const;      // null when unset

    // Event-loop timer on the UI thread. Returns an id for cancel_after; cancelling an id whose
    // timer already ran or was cancelled does nothing.
    TimerId after(int ms, std::function<void()> fn);
    // Once the event loop has nothing else to do (after the redraws already due); cancelled
    // by cancel_after like a timer.
    TimerId when_idle(std::function<void()> fn);
    void cancel_after(TimerId id);

    // Any thread: queue fn to run on the UI thread at the next turn of the event loop.
    // Closures from one thread run in the order posted. After close_posts() it drops fn.
    void post(std::function<void()> fn) { poster().post(std::move(fn)); }
    Poster poster() const;
    void close_posts();

    // Failures of commands, timers and posted closures land here (UI thread).
    void set_error_handler(std::function<void(const std::string&)> fn);
    void report_error(const std::string& message);

    // Event loop.
    bool do_one_event(bool wait);  // true when an event was handled
    void update();                  // handle all pending events, idle callbacks included
    void mainloop();                // until the main window is destroyed
    bool main_window_alive() const;

    // Runs events until pred() holds or timeout_ms passes; returns pred().
    bool pump_until(const std::function<bool()>& pred, int timeout_ms);

    // Opaque internals, public only so the C callbacks can name them.
    struct Timer;

private:
    static void run_timer(ClientData cd);
    static void drop_timer(Timer* t);
    Tcl_Interp* ip_ = nullptr;
    std::shared_ptr<PostQueueState> posts_;
    std::function<void(const std::string&)> on_error_;
    std::unordered_map<TimerId, Timer*> timers_;
    TimerId last_timer_id_ = 0;
};

// A Tk text or boolean variable under a program-chosen name.
class Var {
public:
    Var() = default;
    Var(Interp& ip, std::string name, std::string_view initial);
    const std::string& name() const { return name_; }
    std::string get() const;
    void set(std::string_view v) const;
    bool get_bool() const;
    void set_bool(bool v) const;
private:
    Interp* ip_ = nullptr;
    std::string name_;
};

// The member of a struct of variables named `key` in a table of (name, member) pairs; throws
// std::out_of_range naming the key when the table has none.
template <class S, size_t N>
Var S::*member_by_key(const std::pair<const char*, Var S::*> (&table)[N], std::string_view key) {
    for (const auto& [name, member] : table)
        if (key == name) return member;
    throw std::out_of_range("no variable named " + std::string(key));
}

}  // namespace tk
