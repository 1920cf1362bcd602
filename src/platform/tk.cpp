/*
 * Wraps a Tcl/Tk interpreter for C++ code. Calls go in as prepared word lists through invoke(),
 * and a Tcl failure comes back as a thrown Error. In the other direction, C++ closures run as Tcl
 * commands, timers, idle callbacks or posted events, and their exceptions are caught before they
 * can cross Tcl's C frames: commands turn them into Tcl errors, the rest go to report_error().
 * Posting is the one path for other threads, through a mutex-guarded state shared by the Interp
 * and its Posters. Everything else belongs to the thread that created the Interp.
 */
#include "platform/tk.h"

#include <chrono>
#include <mutex>
#include <thread>

#include <tk.h>

namespace tk {

// ---- Obj ----

// Tcl 8.6 keeps a character beyond U+FFFF as a surrogate pair of two three-byte sequences (and
// U+0000 as C0 80); the program and its files use standard UTF-8. Text crossing into Tcl with a
// four-byte sequence, or coming back with a surrogate or C0 80, is converted; other text is
// passed as it is after one scan. Unconverted four-byte text crashed Tcl's case conversion, and
// surrogates read back from a Tk entry (an emoji typed in the form) were stored as invalid UTF-8.
static Tcl_Encoding utf8_encoding() {
    // Looked up once and kept for the life of the process. If it is null, the callers pass text
    // through unconverted.
    static Tcl_Encoding enc = Tcl_GetEncoding(nullptr, "utf-8");
    return enc;
}

static bool has_four_byte_sequence(std::string_view s) {
    // Continuation bytes stop at BF, so a byte of F0 or above can only be meant as the lead of a
    // longer sequence.
    for (unsigned char c : s)
        if (c >= 0xF0) return true;
    return false;
}

static bool has_tcl_only_form(const char* s, size_t n) {
    for (size_t i = 0; i + 1 < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]), d = static_cast<unsigned char>(s[i + 1]);
        // ED followed by A0..BF encodes U+D800..U+DFFF; ED with a lower second byte is an ordinary
        // character such as U+D7FF.
        if ((c == 0xED && d >= 0xA0 && d <= 0xBF) || (c == 0xC0 && d == 0x80)) return true;
    }
    return false;
}

Obj Obj::str(std::string_view s) {
    if (has_four_byte_sequence(s) && utf8_encoding()) {
        Tcl_DString ds;
        Tcl_ExternalToUtfDString(utf8_encoding(), s.data(), static_cast<Tcl_Size>(s.size()), &ds);
        // Tcl_NewStringObj copies the bytes, so the buffer can be freed right after.
        Obj o(Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds)));
        Tcl_DStringFree(&ds);
        return o;
    }
    return Obj(Tcl_NewStringObj(s.data(), static_cast<Tcl_Size>(s.size())));
}
Obj Obj::integer(long long v) { return Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))); }
Obj Obj::real(double v) { return Obj(Tcl_NewDoubleObj(v)); }
Obj Obj::list(std::span<const Obj> items) {
    Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
    // Tcl refuses to append to a shared list, so no second reference may be taken before the loop
    // ends.
    Obj held(l);
    for (const Obj& o : items) Tcl_ListObjAppendElement(nullptr, l, o.get());
    return held;
}

std::string Obj::text() const {
    if (!p_) return {};
    Tcl_Size n = 0;
    // The bytes belong to the Tcl object and can go away with it, so the result is a copy.
    const char* s = Tcl_GetStringFromObj(p_, &n);
    if (has_tcl_only_form(s, static_cast<size_t>(n)) && utf8_encoding()) {
        Tcl_DString ds;
        Tcl_UtfToExternalDString(utf8_encoding(), s, n, &ds);
        std::string out(Tcl_DStringValue(&ds), static_cast<size_t>(Tcl_DStringLength(&ds)));
        Tcl_DStringFree(&ds);
        return out;
    }
    return std::string(s, static_cast<size_t>(n));
}

static std::string failure_text(Tcl_Interp* ip, const char* fallback) {
    // A failed Tcl conversion leaves its message in the interpreter's result when it was given
    // one.
    if (ip) return Tcl_GetStringResult(ip);
    return fallback;
}

long long Obj::as_int(Tcl_Interp* ip) const {
    Tcl_WideInt v = 0;
    if (!p_ || Tcl_GetWideIntFromObj(ip, p_, &v) != TCL_OK)
        throw Error(failure_text(ip, "expected an integer"));
    return v;
}
double Obj::as_double(Tcl_Interp* ip) const {
    double v = 0;
    if (!p_ || Tcl_GetDoubleFromObj(ip, p_, &v) != TCL_OK)
        throw Error(failure_text(ip, "expected a number"));
    return v;
}
bool Obj::as_bool(Tcl_Interp* ip) const {
    int v = 0;
    if (!p_ || Tcl_GetBooleanFromObj(ip, p_, &v) != TCL_OK)
        throw Error(failure_text(ip, "expected a boolean"));
    return v != 0;
}
std::vector<Obj> Obj::elements(Tcl_Interp* ip) const {
    std::vector<Obj> out;
    // A null Obj reads as an empty list here, while the number and boolean conversions throw on
    // it.
    if (!p_) return out;
    Tcl_Size n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(ip, p_, &n, &items) != TCL_OK)
        throw Error(failure_text(ip, "expected a list"));
    out.reserve(static_cast<size_t>(n));
    for (Tcl_Size i = 0; i < n; ++i) out.emplace_back(items[i]);
    return out;
}

// Tcl list quoting keeps an item with blanks or braces as one element, which makes the result fit
// for a callback prefix such as {.f.bar set}.
Obj list(std::initializer_list<Arg> items) {
    std::vector<Obj> objs;
    objs.reserve(items.size());
    for (const Arg& a : items) objs.push_back(a.obj());
    return Obj::list(objs);
}
Obj list(const std::vector<std::string>& items) {
    std::vector<Obj> objs;
    objs.reserve(items.size());
    for (const auto& s : items) objs.push_back(Obj::str(s));
    return Obj::list(objs);
}

// ---- CommandArgs ----

std::string CommandArgs::text(size_t i) const {
    // Index 0 is the first word after the command name. An Error thrown here reaches the script as
    // a Tcl error through run_command.
    if (i >= args.size()) throw Error("missing argument");
    return Obj(args[i]).text();
}
double CommandArgs::real(size_t i) const {
    if (i >= args.size()) throw Error("missing argument");
    return Obj(args[i]).as_double(interp.raw());
}
long long CommandArgs::integer(size_t i) const {
    if (i >= args.size()) throw Error("missing argument");
    return Obj(args[i]).as_int(interp.raw());
}

// ---- post queue ----

struct PostQueueState {
    // Guards closed and owner. The state is held by shared_ptr, so a Poster can outlive its
    // Interp.
    std::mutex m;
    bool closed = false;
    Tcl_ThreadId ui{};
    Interp* owner = nullptr;
};

namespace {
// Tcl releases this block as raw memory without running destructors, so the closure and the queue
// reference are held by plain pointers that run_post_event takes over.
struct PostEvent {
    Tcl_Event header;  // must come first: Tcl frees the block with ckfree
    std::function<void()>* fn;
    std::shared_ptr<PostQueueState>* queue;
};

int run_post_event(Tcl_Event* ev, int flags) {
    // Returning 0 leaves the event queued for a later pass that serves timer events; returning 1
    // lets Tcl remove and free it.
    if (!(flags & TCL_TIMER_EVENTS)) return 0;
    auto* pe = reinterpret_cast<PostEvent*>(ev);
    std::unique_ptr<std::function<void()>> fn(pe->fn);
    std::unique_ptr<std::shared_ptr<PostQueueState>> q(pe->queue);
    Interp* owner = nullptr;
    {
        // The lock is dropped before the closure runs, so the closure can itself post or close the
        // queue without deadlock.
        std::lock_guard<std::mutex> lock((*q)->m);
        if (!(*q)->closed) owner = (*q)->owner;
    }
    if (!owner) return 1;  // queue closed: drop the closure
    try {
        (*fn)();
    } catch (const std::exception& e) {
        owner->report_error(e.what());
    } catch (...) {
        owner->report_error("unknown failure");
    }
    return 1;
}
}  // namespace

Poster Interp::poster() const {
    Poster p;
    p.q_ = posts_;
    return p;
}

void Poster::post(std::function<void()> fn) const {
    const std::shared_ptr<PostQueueState>& q = q_;
    if (!q) return;
    // Held until the event is queued, so close_posts() cannot finish between the check and the
    // queueing.
    std::lock_guard<std::mutex> lock(q->m);
    if (q->closed) return;
    auto* ev = reinterpret_cast<PostEvent*>(ckalloc(sizeof(PostEvent)));
    ev->header.proc = run_post_event;
    ev->header.nextPtr = nullptr;
    ev->fn = new std::function<void()>(std::move(fn));
    ev->queue = new std::shared_ptr<PostQueueState>(q);
    Tcl_ThreadQueueEvent(q->ui, &ev->header, TCL_QUEUE_TAIL);
    // Queueing alone does not wake a thread that is asleep waiting for events.
    Tcl_ThreadAlert(q->ui);
}

void Interp::close_posts() {
    std::shared_ptr<PostQueueState> q = posts_;
    if (!q) return;
    std::lock_guard<std::mutex> lock(q->m);
    // Events already queued still arrive, find the queue closed and drop their closures unrun.
    q->closed = true;
    q->owner = nullptr;
}

// ---- timers ----

struct Interp::Timer {
    Interp* owner;
    TimerId id;
    std::function<void()> fn;
    Tcl_TimerToken token;  // null for an idle callback
};

// Takes the timer (or idle callback) out of its owner and removes it from Tcl's lists.
void Interp::drop_timer(Timer* t) {
    // Tcl finds an idle call by its function and data pointer, so both must match those given to
    // Tcl_DoWhenIdle. The entry in timers_ is left to the caller.
    if (t->token) Tcl_DeleteTimerHandler(t->token);
    else Tcl_CancelIdleCall(run_timer, t);
    delete t;
}

void Interp::run_timer(ClientData cd) {
    auto* t = static_cast<Interp::Timer*>(cd);
    Interp* owner = t->owner;
    // Erased before the closure runs, so a closure that cancels its own id finds nothing and
    // cannot delete the timer under itself. The unique_ptr frees it afterwards, also when the
    // closure throws.
    owner->timers_.erase(t->id);
    std::unique_ptr<Interp::Timer> hold(t);
    try {
        t->fn();
    } catch (const std::exception& e) {
        owner->report_error(e.what());
    } catch (...) {
        owner->report_error("unknown failure");
    }
}

TimerId Interp::after(int ms, std::function<void()> fn) {
    // Ids are never reused, so cancelling a timer that already ran cannot cancel a newer one.
    const TimerId id = ++last_timer_id_;
    auto* t = new Timer{this, id, std::move(fn), nullptr};
    // Tcl fires timers only from its event loop, so even with ms at 0 the entry is in timers_
    // before run_timer looks for it.
    t->token = Tcl_CreateTimerHandler(ms, run_timer, t);
    timers_.emplace(id, t);
    return id;
}

TimerId Interp::when_idle(std::function<void()> fn) {
    const TimerId id = ++last_timer_id_;
    // The null token is what later tells drop_timer to cancel an idle call.
    auto* t = new Timer{this, id, std::move(fn), nullptr};
    Tcl_DoWhenIdle(run_timer, t);
    timers_.emplace(id, t);
    return id;
}

void Interp::cancel_after(TimerId id) {
    auto it = timers_.find(id);
    // An id that is unknown, already run or already cancelled is ignored.
    if (it == timers_.end()) return;
    Timer* t = it->second;
    timers_.erase(it);
    drop_timer(t);
}

// ---- commands ----

namespace {
// Belongs to the Tcl command. Tcl calls delete_command when the command is deleted or replaced, or
// when the interpreter goes.
struct CommandData {
    Interp* owner;
    CommandFn fn;
};

int run_command(ClientData cd, Tcl_Interp* ip, int objc, Tcl_Obj* const objv[]) {
    auto* data = static_cast<CommandData*>(cd);
    CommandArgs args{*data->owner, std::span<Tcl_Obj* const>(objv + 1, static_cast<size_t>(objc - 1))};
    // Clears what earlier calls left, so a closure that sets no result does not return stale text.
    // Tcl calls made by the closure can fill it again.
    Tcl_ResetResult(ip);
    try {
        data->fn(args);
        return TCL_OK;
    } catch (const std::exception& e) {
        Tcl_SetObjResult(ip, Tcl_NewStringObj(e.what(), -1));
    } catch (...) {
        Tcl_SetObjResult(ip, Tcl_NewStringObj("unknown failure", -1));
    }
    return TCL_ERROR;
}

void delete_command(ClientData cd) { delete static_cast<CommandData*>(cd); }
}  // namespace

// Registering a name again replaces the command and frees the earlier closure.
void Interp::command(const std::string& name, CommandFn fn) {
    Tcl_CreateObjCommand(ip_, name.c_str(), run_command, new CommandData{this, std::move(fn)},
                         delete_command);
}

// For use inside a command closure, as its last step: a later call into Tcl overwrites the result.
void Interp::set_result(const Obj& o) { Tcl_SetObjResult(ip_, o.get()); }

// ---- interpreter ----

Interp::Interp() {
    static std::once_flag found;
    // Process-wide Tcl setup that has to come before the first interpreter is created.
    std::call_once(found, [] { Tcl_FindExecutable(nullptr); });
    ip_ = Tcl_CreateInterp();
    if (Tcl_Init(ip_) != TCL_OK || Tk_Init(ip_) != TCL_OK) {
        // The message is copied before the interpreter that holds it is deleted. The destructor
        // does not run when a constructor throws, so the cleanup is done here.
        std::string msg = Tcl_GetStringResult(ip_);
        Tcl_DeleteInterp(ip_);
        ip_ = nullptr;
        throw Error("cannot start Tk: " + msg);
    }
    // Scripts can then no longer end the whole process through Tcl's exit.
    Tcl_DeleteCommand(ip_, "exit");
    auto q = std::make_shared<PostQueueState>();
    q->ui = Tcl_GetCurrentThread();
    q->owner = this;
    posts_ = q;
    eval_fixed("namespace eval ::lb {}");
    command("::lb::_bgerror", [this](CommandArgs& a) { report_error(a.size() ? a.text(0) : "error"); });
    // Errors from bindings and other event scripts have no caller to return to, so Tcl passes them
    // to this command with the message as its first word.
    eval_fixed("interp bgerror {} ::lb::_bgerror");
}

Interp::~Interp() {
    // Closed first, so other threads stop queueing events for an object that is going away.
    close_posts();
    // drop_timer does not touch the map, so deleting while iterating is sound; clear() then
    // discards the dangling pointers.
    for (auto& [id, t] : timers_) drop_timer(t);
    timers_.clear();
    if (ip_) {
        if (main_window_alive()) {
            // Evaluated directly instead of through call(), because a failure must not throw out
            // of a destructor. New Tcl objects start without a reference, so each is held across
            // the evaluation.
            Tcl_Obj* w[2] = {Tcl_NewStringObj("destroy", -1), Tcl_NewStringObj(".", -1)};
            for (auto* o : w) Tcl_IncrRefCount(o);
            Tcl_EvalObjv(ip_, 2, w, TCL_EVAL_GLOBAL);
            for (auto* o : w) Tcl_DecrRefCount(o);
        }
        Tcl_DeleteInterp(ip_);
    }
}

// The one path into the interpreter for commands: prepared words, each one Tcl word.
Obj Interp::invoke(Tcl_Obj* const* objv, size_t n) {
    // The words are not parsed again, so blanks, dollar signs and brackets in a value stay plain
    // text.
    if (Tcl_EvalObjv(ip_, static_cast<Tcl_Size>(n), const_cast<Tcl_Obj**>(objv), TCL_EVAL_GLOBAL) != TCL_OK)
        throw Error(Tcl_GetStringResult(ip_));
    return Obj(Tcl_GetObjResult(ip_));
}

Obj Interp::callv(std::span<const Obj> words) {
    // Borrowed pointers: words keeps the objects alive until invoke() returns.
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Obj& o : words) objv.push_back(o.get());
    return invoke(objv.data(), objv.size());
}

Obj Interp::call(std::initializer_list<Arg> words) {
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Arg& a : words) objv.push_back(a.obj().get());
    return invoke(objv.data(), objv.size());
}

Obj Interp::call(const std::vector<Obj>& words) { return callv(words); }

// Returns the full command name, ready for -command or a binding. Words that Tcl appends are
// ignored, and using a name again replaces the earlier action.
std::string Interp::action(const std::string& name, std::function<void()> fn) {
    std::string cmd = "::lb::" + name;
    command(cmd, [fn = std::move(fn)](CommandArgs&) { fn(); });
    return cmd;
}

// The text is parsed and substituted as a script, so it must be constant; values that vary go
// through call().
Obj Interp::eval_fixed(const char* script) {
    if (Tcl_EvalEx(ip_, script, -1, TCL_EVAL_GLOBAL) != TCL_OK) throw Error(Tcl_GetStringResult(ip_));
    return Obj(Tcl_GetObjResult(ip_));
}

void Interp::set_var(const std::string& name, std::string_view value) {
    set_var_obj(name, Obj::str(value));
}
void Interp::set_var_obj(const std::string& name, const Obj& value) {
    // Set globally, where widgets look up their -textvariable. Write traces run inside this call,
    // and one that fails makes it throw.
    if (!Tcl_SetVar2Ex(ip_, name.c_str(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw Error(Tcl_GetStringResult(ip_));
}
std::string Interp::get_var(const std::string& name) const { return get_var_obj(name).text(); }
Obj Interp::get_var_obj(const std::string& name) const {
    // A variable that does not exist gives a null Obj, which get_var() turns into empty text.
    return Obj(Tcl_GetVar2Ex(ip_, name.c_str(), nullptr, TCL_GLOBAL_ONLY));
}

void Interp::set_error_handler(std::function<void(const std::string&)> fn) { on_error_ = std::move(fn); }
void Interp::report_error(const std::string& message) {
    if (on_error_) {
        // Called from catch blocks inside Tcl callbacks, so a handler that throws must not escape;
        // the message then goes to stderr.
        try {
            on_error_(message);
            return;
        } catch (...) {
        }
    }
    fprintf(stderr, "error: %s\n", message.c_str());
}

bool Interp::do_one_event(bool wait) { return Tcl_DoOneEvent(wait ? 0 : TCL_DONT_WAIT) != 0; }

void Interp::update() {
    // Runs whatever handlers are ready, so code calling this can be re-entered. It returns once no
    // event is waiting.
    while (Tcl_DoOneEvent(TCL_DONT_WAIT)) {
    }
}

bool Interp::main_window_alive() const { return Tk_GetNumMainWindows() > 0; }

// Sleeps between events and returns once the last main window is destroyed.
void Interp::mainloop() {
    while (main_window_alive()) Tcl_DoOneEvent(0);
}

bool Interp::pump_until(const std::function<bool()>& pred, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        // The predicate gets one last try at the deadline. Time is checked only between events, so
        // a slow handler can overrun timeout_ms.
        if (std::chrono::steady_clock::now() > end) return pred();
        if (!Tcl_DoOneEvent(TCL_DONT_WAIT)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- Var ----

Var::Var(Interp& ip, std::string name, std::string_view initial) : ip_(&ip), name_(std::move(name)) {
    // The value lives in the Tcl variable, not here, so widgets and code see the same text. The
    // Interp must outlive the Var.
    ip_->set_var(name_, initial);
}
std::string Var::get() const { return ip_->get_var(name_); }
void Var::set(std::string_view v) const { ip_->set_var(name_, v); }
bool Var::get_bool() const {
    Obj o = ip_->get_var_obj(name_);
    int b = 0;
    // Unlike as_bool(), a missing variable or text such as "maybe" reads as false instead of
    // throwing.
    if (!o || Tcl_GetBooleanFromObj(nullptr, o.get(), &b) != TCL_OK) return false;
    return b != 0;
}
// Stores 1 or 0, which are also the default on and off values of a Tk checkbutton.
void Var::set_bool(bool v) const { ip_->set_var_obj(name_, Obj::integer(v ? 1 : 0)); }

}  // namespace tk
