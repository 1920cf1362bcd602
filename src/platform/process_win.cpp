// The Windows half of running outside programs: CreateProcessW with the arguments quoted by the
// rules the C runtime's argument parser undoes (so each argument arrives as one word), pipes for
// input and output, and TerminateProcess for a cancel.
#ifdef _WIN32

#include "platform/process.h"

#include <atomic>

#include <windows.h>

namespace process {

struct CancelSignal::Impl {
    // Manual-reset, so once cancelled it stays signalled for later waits. If it could not be
    // created it is null, and run() then waits on the process alone.
    HANDLE event = nullptr;
    std::atomic<bool> set{false};
};

CancelSignal::CancelSignal() : impl_(std::make_unique<Impl>()) {
    impl_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CancelSignal::~CancelSignal() {
    if (impl_->event) CloseHandle(impl_->event);
}

void CancelSignal::cancel() {
    impl_->set = true;
    if (impl_->event) SetEvent(impl_->event);
}

bool CancelSignal::cancelled() const { return impl_->set.load(); }

namespace {

std::wstring widen(const std::string& utf8) {
    // MultiByteToWideChar fails on a length of zero, so empty text returns early.
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument in the form CommandLineToArgvW and the C runtime read back as exactly that word.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // A plain word goes in bare, since backslashes are literal unless a quote follows. An empty
    // argument needs the quotes or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            // Doubled, plus one more to escape the quote itself: a\"b becomes "a\\\"b".
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        } else {
            line.append(backslashes, L'\\');
            line += arg[i];
        }
    }
    line += L'"';
}

// Sole owner of one handle: do not copy an instance, or the handle is closed twice. reset() nulls
// it, so closing early is fine.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { reset(); }
    void reset() {
        if (h) CloseHandle(h);
        h = nullptr;
    }
};

// Reads the output pipe to its end on a thread of its own, so the waiting side can watch the
// process and the cancel event together.
DWORD WINAPI drain(LPVOID arg) {
    // ReadFile returns false once the pipe is empty and its last write end is closed, which ends
    // the loop.
    auto* pair = static_cast<std::pair<HANDLE, std::string*>*>(arg);
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(pair->first, buf, sizeof buf, &got, nullptr) && got > 0) pair->second->append(buf, got);
    return 0;
}

}  // namespace

Result run(const std::vector<std::string>& argv, const std::string& input, CancelSignal* cancel) {
    Result r;
    if (argv.empty() || argv[0].empty()) {
        r.error = "no program given";
        return r;
    }
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle in_read, in_write, out_read, out_write;
    if (!CreatePipe(&in_read.h, &in_write.h, &sa, 0) || !CreatePipe(&out_read.h, &out_write.h, &sa, 0)) {
        r.error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
        return r;
    }
    // Both pipes were made inheritable. A child holding its own copy of in_write would never see
    // the end of its input.
    SetHandleInformation(in_write.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read.h, HANDLE_FLAG_INHERIT, 0);

    std::wstring line;
    for (const auto& a : argv) append_quoted(line, widen(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read.h;
    si.hStdOutput = out_write.h;
    si.hStdError = out_write.h;
    PROCESS_INFORMATION pi{};
    std::wstring program = widen(argv[0]);
    // With the program passed separately, CreateProcessW does no path search. The command line
    // must be a writable buffer, because the call may change it.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi)) {
        r.error = "cannot start " + argv[0] + " (error " + std::to_string(GetLastError()) + ")";
        return r;
    }
    r.started = true;
    Handle process{pi.hProcess}, thread{pi.hThread};
    // The child has its own copies now. With out_write still open here, drain would never see the
    // end of the output.
    in_read.reset();
    out_write.reset();

    DWORD put = 0;
    if (!input.empty()) WriteFile(in_write.h, input.data(), static_cast<DWORD>(input.size()), &put, nullptr);
    in_write.reset();

    std::pair<HANDLE, std::string*> drain_arg{out_read.h, &r.output};
    Handle reader{CreateThread(nullptr, 0, drain, &drain_arg, 0, nullptr)};
    HANDLE waits[2] = {process.h, cancel ? cancel->impl().event : nullptr};
    // When both are signalled the lower index wins, so a process that has already ended counts as
    // finished, not cancelled.
    DWORD which = WaitForMultipleObjects(waits[1] ? 2 : 1, waits, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0 + 1) {
        TerminateProcess(process.h, 1);
        WaitForSingleObject(process.h, INFINITE);
        r.cancelled = true;
    }
    // The thread uses r.output and drain_arg in this stack frame, so it must end before the
    // function returns.
    if (reader.h) WaitForSingleObject(reader.h, INFINITE);
    DWORD code = 0;
    // The unsigned code is reread as signed: 0xC0000005 becomes -1073741819. After a cancel it
    // would only be the 1 passed above.
    if (!r.cancelled && GetExitCodeProcess(process.h, &code)) r.exit_code = static_cast<int>(code);
    return r;
}

std::string find_on_path(const std::string& name) {
    std::wstring wname = widen(name);
    wchar_t found[MAX_PATH];
    DWORD n = SearchPathW(nullptr, wname.c_str(), L".exe", MAX_PATH, found, nullptr);
    // A result of MAX_PATH or more is the buffer size needed, and found then holds no usable path.
    if (n == 0 || n >= MAX_PATH) return {};
    int len = WideCharToMultiByte(CP_UTF8, 0, found, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, found, static_cast<int>(n), out.data(), len, nullptr, nullptr);
    return out;
}

}  // namespace process

#endif
