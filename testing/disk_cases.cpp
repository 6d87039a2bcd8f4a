/*
 * Sets up awkward file system conditions for tests and watches, through /proc, what another
 * process holds open. The signal helper polls the descriptor lookup until a member file shows up,
 * so its signal lands while that file is open. The socket and device makers throw on failure,
 * while the device probe reports it as false. The swapper runs a thread that shares only atomics
 * with its owner.
 */
#include "testing/disk_cases.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace test_support {

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> temporaries_in(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.path().filename().string().find(".~") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

std::vector<std::string> files_in_hand(int pid, const std::string& folder) {
  std::vector<std::string> found;
  // Links under /proc give resolved paths, so the folder is resolved too; the closing slash keeps
  // /tmp/out from matching /tmp/out2.
  const std::string below = std::filesystem::weakly_canonical(folder).string() + "/";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    // A descriptor may be closed between the listing and this read, so a failed read skips that
    // entry.
    if (ec || target.rfind(below, 0) != 0) continue;
    const std::string name = target.substr(target.find_last_of('/') + 1);
    const std::string deleted = " (deleted)";
    // A name such as "#1234 (deleted)" passes; the size test keeps the subtraction below from
    // wrapping on short names.
    const bool unnamed = name[0] == '#' && name.size() > deleted.size() &&
                         name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0;
    if (unnamed || name.find(".~") != std::string::npos) found.push_back(target);
  }
  return found;
}

std::vector<std::string> signal_with_member_in_hand(const std::atomic<int>& pid, const std::string& folder,
                                                    int signal_number) {
  std::vector<std::string> in_hand;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (in_hand.empty() && std::chrono::steady_clock::now() < give_up) {
    // Pid 0 must not reach kill(), which would signal the caller's whole process group.
    if (pid.load() == 0 || files_in_hand(pid.load(), folder).empty()) continue;
    kill(pid.load(), SIGSTOP);
    // The first look may be stale by now, so the list is taken again after the stop, and only this
    // one counts.
    in_hand = files_in_hand(pid.load(), folder);
    if (!in_hand.empty()) kill(pid.load(), signal_number);
    // Sent on a miss too, or the process would stay stopped through the next polls.
    kill(pid.load(), SIGCONT);
  }
  return in_hand;
}

void make_socket(const std::string& path) {
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(s);
  if (bound != 0) throw std::runtime_error("bind " + path);
}

void make_device(const std::string& path) {
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) throw std::runtime_error("mknod " + path);
}

bool can_make_devices(const std::string& folder) {
  const std::string probe = folder + "/.device-probe";
  const bool made = mknod(probe.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  unlink(probe.c_str());
  return made;
}

Swapper::Swapper(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      // The exchange is atomic, so neither name is ever absent; only successful swaps are counted.
      if (syscall(SYS_renameat2, AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
    }
  });
}

Swapper::~Swapper() {
  // Must precede the join, since the loop ends only on this flag.
  stop_ = true;
  thread_.join();
}

ChildResult run_limited(const std::string& limits, const std::string& program, std::vector<std::string> args,
                        const std::string& input, const std::string& cwd,
                        const std::vector<std::pair<std::string, std::string>>& env, std::atomic<int>* child_pid) {
  if (limits.empty()) return run_child(program, args, input, cwd, env, child_pid);
  // The program becomes $0 and its arguments "$@", so they need no quoting; exec keeps the shell's
  // pid for the program.
  args.insert(args.begin(), {"-c", "ulimit " + limits + " && exec \"$0\" \"$@\"", program});
  return run_child("/bin/sh", args, input, cwd, env, child_pid);
}

}  // namespace test_support
