#include "MappedFile.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "WholePages.h"

namespace cadastro {
namespace {

// The mappings the SIGBUS handler guards. Plain atomics in static storage:
// the handler may only read memory that no one is allocating or freeing.
struct GuardSlot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0};  // 0: no mapping in this slot
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> cut{false};
};
constexpr int kGuardSlots = 64;
GuardSlot guards[kGuardSlots];

struct sigaction previousAction;
uintptr_t pageSize = 0;
bool guardInstalled = false;

void OnSigbus(int number, siginfo_t* info, void* context) {
  const int saved = errno;
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardSlot& guard : guards) {
    // Why reading the slots is safe here: a fault inside a guarded mapping
    // comes from a reader of its bytes, and the mapping's owner (MappedFile,
    // which unguards before it unmaps) outlives every reader, so the
    // faulting mapping's slot keeps its begin and end for as long as the
    // fault is handled. Only another mapping's slot can change meanwhile;
    // one whose begin moved while its end was read is skipped, as half of
    // one mapping and half of the next describe neither.
    const uintptr_t begin = guard.begin.load(std::memory_order_acquire);
    const uintptr_t end = guard.end.load(std::memory_order_acquire);
    if (guard.begin.load(std::memory_order_acquire) != begin) continue;
    if (begin == 0 || at < begin || at >= end) continue;
    // The file ends before this page now: zeros from here to the end of
    // the mapping, and the read that faulted runs again over them.
    char* page = static_cast<char*>(info->si_addr) - at % pageSize;
    void* zeros = mmap(page, end - (at - at % pageSize), PROT_READ,
                       MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (zeros != MAP_FAILED) {
      guard.cut.store(true, std::memory_order_release);
      errno = saved;
      return;
    }
    break;
  }
  errno = saved;
  // Not a guarded mapping's fault: what would have happened without us.
  if (previousAction.sa_flags & SA_SIGINFO) {
    previousAction.sa_sigaction(number, info, context);
  } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(number);
  } else {
    // The faulting instruction runs again on return and ends the process
    // as the default action does.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
  }
}

bool InstallGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    guardInstalled = sigaction(SIGBUS, &action, &previousAction) == 0;
  });
  return guardInstalled;
}

// A slot for [begin, end), or -1 when all are taken.
int Guard(uintptr_t begin, uintptr_t end) {
  for (int i = 0; i < kGuardSlots; ++i) {
    bool expected = false;
    if (!guards[i].taken.compare_exchange_strong(expected, true)) continue;
    guards[i].cut.store(false);
    guards[i].end.store(end, std::memory_order_release);
    guards[i].begin.store(begin, std::memory_order_release);
    return i;
  }
  return -1;
}

void Unguard(int slot) {
  guards[slot].begin.store(0, std::memory_order_release);
  guards[slot].end.store(0, std::memory_order_release);
  guards[slot].taken.store(false, std::memory_order_release);
}

size_t RoundUpToPages(size_t size) { return (size + pageSize - 1) / pageSize * pageSize; }

}  // namespace

std::unique_ptr<MappedFile> MappedFile::Map(FileSystem& fs, int fd, size_t size) {
  if (size == 0 || !InstallGuard()) return nullptr;
  void* data = fs.MapReadOnly(fd, size);
  if (data == MAP_FAILED) return nullptr;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const int guard = Guard(begin, begin + RoundUpToPages(size));
  if (guard < 0) {
    fs.Unmap(data, size);
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(new MappedFile(fs, static_cast<uint8_t*>(data), size, guard));
}

MappedFile::MappedFile(FileSystem& fs, uint8_t* data, size_t size, int guard)
    : fs_(fs), data_(data), size_(size), guard_(guard) {}

MappedFile::~MappedFile() {
  // No read is left once the owner lets go, so the guard goes first.
  Unguard(guard_);
  fs_.Unmap(data_, size_);
}

bool MappedFile::CutShort() const { return guards[guard_].cut.load(std::memory_order_acquire); }

void MappedFile::Release(size_t begin, size_t end) const {
  end = std::min(end, size_);
  if (begin < end) pages::DropWholePages(data_ + begin, data_ + end);
}

}  // namespace cadastro
