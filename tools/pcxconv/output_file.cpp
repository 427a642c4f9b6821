#include "output_file.h"

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace pcxconv {

namespace fs = std::filesystem;

namespace {

// Tries at most this many names before giving up on a folder.
constexpr int kNameAttempts = 100;

// The temporaries now open, by slot.  Interrupts are not taken in a signal
// handler but on a thread of their own (sigwait; on Windows the console's
// handler thread), so the list can be guarded by a plain mutex: while the
// interrupt holds it, no temporary is created, renamed or forgotten.
class Temporaries {
public:
    static Temporaries &Instance() {
        // Never destroyed: the interrupt thread may still use it while the
        // process exits.
        static Temporaries *const temporaries = new Temporaries;
        return *temporaries;
    }

    std::mutex &mutex() { return mutex_; }
    bool interrupted() const { return interrupted_; }

    // With the mutex held.
    int Add(const fs::path &path) {
        for (size_t slot = 0; slot < paths_.size(); ++slot)
            if (paths_[slot].empty()) {
                paths_[slot] = path;
                return static_cast<int>(slot);
            }
        paths_.push_back(path);
        return static_cast<int>(paths_.size() - 1);
    }
    void Forget(int slot) { paths_[static_cast<size_t>(slot)].clear(); }

    void SetHook(std::function<void()> hook) {
        std::lock_guard<std::mutex> guard(mutex_);
        hook_ = std::move(hook);
    }

    // Removes every temporary and lets none be made again.
    void RemoveAll() {
        std::lock_guard<std::mutex> guard(mutex_);
        interrupted_ = true;
        for (const fs::path &path : paths_) {
            std::error_code ignored;
            if (!path.empty())
                fs::remove(path, ignored);
        }
        if (hook_)
            hook_();
    }

private:
    std::mutex mutex_;
    std::vector<fs::path> paths_;
    std::function<void()> hook_;
    bool interrupted_ = false;
};

unsigned long ProcessId() {
#if defined(_WIN32)
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// A hidden name beside `final`, one no other run or output uses.
fs::path TemporaryName(const fs::path &final) {
    static std::atomic<unsigned long> counter{0};
    const std::string name = "." + final.filename().string() + ".pcxconv-" + std::to_string(ProcessId()) + "-" +
                             std::to_string(counter++);
    return final.parent_path() / name;
}

// Creates `path`, which must not exist, for writing and reading back (a
// TIFF writer reads the directory it links the next page's to).  Null with
// errno set (EEXIST when the name is taken).
std::FILE *CreateNew(const fs::path &path) {
#if defined(_WIN32)
    // Shared for deletion, so that an interrupt can remove it while it is
    // open; it goes when its handle closes as the process ends.
    const HANDLE handle = CreateFileW(path.wstring().c_str(), GENERIC_WRITE | GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST
                : code == ERROR_ACCESS_DENIED                              ? EACCES
                : code == ERROR_PATH_NOT_FOUND                             ? ENOENT
                                                                           : EIO;
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *stream = _fdopen(descriptor, "w+b");
    if (stream == nullptr)
        _close(descriptor);
    return stream;
#else
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    std::FILE *stream = fdopen(descriptor, "w+b");
    if (stream == nullptr)
        close(descriptor);
    return stream;
#endif
}

// Where the bytes for `path` end up: through a link, the file it names, so
// that the link stays a link.
fs::path Destination(const fs::path &path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return path;
    const fs::path target = fs::canonical(path, error);
    return error ? path : target;
}

bool IsSomethingButAFile(const fs::path &path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return fs::exists(status) && !fs::is_regular_file(status);
}

#if defined(_WIN32)
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    Temporaries::Instance().RemoveAll();
    // As an unhandled Ctrl-C ends a console program; without running
    // anything else while the other threads may hold the runtime's locks.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}
#else
// The signals that interrupt a run, except those the run was started to
// ignore (as `nohup` and background jobs of a script are).
sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&set, signal);
    }
    return set;
}

[[noreturn]] void TakeInterrupts(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    Temporaries::Instance().RemoveAll();
    // Ends the process as the signal itself would have, so that a shell or a
    // script sees the interrupt.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}
#endif

}  // namespace

void RemoveTemporariesOnInterrupt() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
    // Blocked here, before any other thread, so every thread inherits the
    // mask and only the interrupt thread takes them.
    const sigset_t set = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(TakeInterrupts, set).detach();
#endif
}

void SetInterruptHook(std::function<void()> hook) { Temporaries::Instance().SetHook(std::move(hook)); }

std::unique_ptr<OutputFile> OutputFile::Create(const fs::path &path, std::string *error) {
    const fs::path final = Destination(path);
    if (IsSomethingButAFile(final)) {
        std::FILE *stream = std::fopen(path.string().c_str(), "wb");
        if (stream == nullptr) {
            *error = std::strerror(errno);
            return nullptr;
        }
        return std::unique_ptr<OutputFile>(new OutputFile(stream, {}, final, -1));
    }
    Temporaries &temporaries = Temporaries::Instance();
    std::lock_guard<std::mutex> guard(temporaries.mutex());
    for (int attempt = 0; attempt < kNameAttempts && !temporaries.interrupted(); ++attempt) {
        const fs::path temporary = TemporaryName(final);
        if (std::FILE *stream = CreateNew(temporary))
            return std::unique_ptr<OutputFile>(new OutputFile(stream, temporary, final, temporaries.Add(temporary)));
        if (errno != EEXIST)
            break;
    }
    *error = std::strerror(temporaries.interrupted() ? EINTR : errno);
    return nullptr;
}

OutputFile::OutputFile(std::FILE *stream, fs::path temporary, fs::path final, int slot)
    : stream_(stream), temporary_(std::move(temporary)), final_(std::move(final)), slot_(slot) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::CloseStream() {
    std::FILE *stream = stream_;
    stream_ = nullptr;
    return stream == nullptr || std::fclose(stream) == 0;
}

bool OutputFile::Commit(std::string *error) {
    if (!CloseStream()) {
        *error = std::strerror(errno);
        Discard();
        return false;
    }
    if (slot_ < 0)
        return true;
    Temporaries &temporaries = Temporaries::Instance();
    std::lock_guard<std::mutex> guard(temporaries.mutex());
    std::error_code renamed;
    if (!temporaries.interrupted())
        fs::rename(temporary_, final_, renamed);
    else
        renamed = std::make_error_code(std::errc::interrupted);
    if (renamed) {
        *error = renamed.message();
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
    temporaries.Forget(slot_);
    slot_ = -1;
    return !renamed;
}

void OutputFile::Discard() {
    CloseStream();
    if (slot_ < 0)
        return;
    Temporaries &temporaries = Temporaries::Instance();
    std::lock_guard<std::mutex> guard(temporaries.mutex());
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    temporaries.Forget(slot_);
    slot_ = -1;
}

}  // namespace pcxconv
