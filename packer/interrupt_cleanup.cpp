#include "packer/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <thread>

namespace packer {
namespace {

// Recursive, so that a thread that holds interrupts can still register.
std::recursive_mutex& registry_mutex() {
  static std::recursive_mutex m;
  return m;
}

std::set<std::string>& registry() {
  static std::set<std::string> paths;
  return paths;
}

sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU}) {
    sigaddset(&set, s);
  }
  return set;
}

}  // namespace

void watch_interrupts() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    const sigset_t set = watched_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
      int signal_number = 0;
      if (sigwait(&set, &signal_number) != 0) return;
      registry_mutex().lock();
      for (const std::string& path : registry()) unlink(path.c_str());
      registry().clear();
      // The lock stays held: nothing registers a file from here on.
      struct sigaction plain {};
      plain.sa_handler = SIG_DFL;
      sigaction(signal_number, &plain, nullptr);
      sigset_t just_this;
      sigemptyset(&just_this);
      sigaddset(&just_this, signal_number);
      pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
      raise(signal_number);
      _exit(128 + signal_number);
    }).detach();
  });
}

void remember_temporary(const std::string& path) {
  std::lock_guard lock(registry_mutex());
  registry().insert(path);
}

void forget_temporary(const std::string& path) {
  std::lock_guard lock(registry_mutex());
  registry().erase(path);
}

InterruptsHeld::InterruptsHeld() { registry_mutex().lock(); }

InterruptsHeld::~InterruptsHeld() { registry_mutex().unlock(); }

}  // namespace packer
