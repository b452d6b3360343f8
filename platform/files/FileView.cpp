#include "platform/files/FileView.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace platform {
namespace {

// The views alive at one time: a run sends one file at a time.
constexpr int kSlots = 16;

struct Slot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> lost{false};
    std::atomic<bool> taken{false};
    std::atomic<int> fd{-1};
};

Slot g_slots[kSlots];
uintptr_t g_pageSize = 4096;
struct sigaction g_previous {};

// A read of a page the file no longer has: inside a view, the page becomes a page
// of zeros and the read goes on; anywhere else the fault is left to whoever
// handled it before.
void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
        const uintptr_t begin = slot.begin.load();
        if (begin == 0 || address < begin || address >= slot.end.load()) continue;
        void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
        if (mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            slot.lost.store(true);
            return;
        }
        break;
    }
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The fault repeats on return and now takes its default course.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
}

bool InstallHandler()
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) g_pageSize = static_cast<uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &g_previous) == 0;
}

bool HandlerInstalled()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] { installed = InstallHandler(); });
    return installed;
}

int TakeSlot()
{
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slots[i].taken.compare_exchange_strong(expected, true)) return i;
    }
    return -1;
}

} // namespace

FileView::~FileView() { Release(); }

void FileView::Release()
{
    if (slot_ >= 0) {
        Slot& slot = g_slots[slot_];
        slot.begin.store(0);
        slot.end.store(0);
        slot.lost.store(false);
        slot.fd.store(-1);
        slot.taken.store(false);
        slot_ = -1;
    }
    if (data_ != nullptr) munmap(data_, static_cast<size_t>(size_));
    data_ = nullptr;
    size_ = 0;
}

bool FileView::LostPages() const { return slot_ >= 0 && g_slots[slot_].lost.load(); }

bool FileView::Locate(const void* data, uint64_t size, int* fd, uint64_t* offset)
{
    const auto at = reinterpret_cast<uintptr_t>(data);
    for (const Slot& slot : g_slots) {
        const uintptr_t begin = slot.begin.load();
        if (begin == 0 || at < begin || at >= slot.end.load() || size > slot.end.load() - at) continue;
        *fd = slot.fd.load();
        *offset = at - begin;
        return *fd >= 0;
    }
    return false;
}

FileView::Status FileView::Map(int fd, uint64_t length)
{
    Release();
    if (fd < 0 || length == 0 || length > SIZE_MAX || !HandlerInstalled()) return Status::Failed;
    const int slot = TakeSlot();
    if (slot < 0) return Status::Failed;
    void* view = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        g_slots[slot].taken.store(false);
        return Status::Failed;
    }
    data_ = static_cast<uint8_t*>(view);
    size_ = length;
    slot_ = slot;
    g_slots[slot].fd.store(fd);
    g_slots[slot].end.store(reinterpret_cast<uintptr_t>(data_) + length);
    g_slots[slot].begin.store(reinterpret_cast<uintptr_t>(data_));

    // Every page in now, in one call; a page past the file's end fails it.
    if (madvise(view, static_cast<size_t>(length), MADV_POPULATE_READ) == 0) return Status::Mapped;
    const int error = errno;
    if (error == EINVAL) {
        // An older kernel: one read per page, with the guard above for a short file.
        volatile uint8_t sink = 0;
        for (uint64_t at = 0; at < length; at += g_pageSize) sink = sink + data_[at];
        sink = sink + data_[length - 1];
        if (!LostPages()) return Status::Mapped;
    }
    Release();
    return error == EFAULT || error == EINVAL ? Status::Shorter : Status::Failed;
}

} // namespace platform
