// Helpers for the tests of writing below an output folder: what a test puts
// where a member goes, the temporary files a program leaves, the member
// files it has in hand, a folder exchanged for a link in a loop, and a
// child run under shell limits.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/child_process.h"

namespace test_support {

// Every entry of a folder, dot-files too, sorted.
std::vector<std::string> folder_entries(const std::string& folder);

// The temporary files of host/disk (".NAME.~...") anywhere below folder.
std::vector<std::string> temporaries_in(const std::string& folder);

// The member files process pid is writing below folder, as its
// descriptors name them: a named temporary file (".NAME.~...") or an
// unnamed one ("#INODE (deleted)").
std::vector<std::string> files_in_hand(int pid, const std::string& folder);

// Waits (up to 20 s) until the process *pid (0 until it is known) has a
// member file in hand below folder, then stops it, sends it signal_number
// and lets it go on: the signal meets it with a member in hand.  Gives
// files_in_hand() as they were, empty when it was never caught with one.
std::vector<std::string> signal_with_member_in_hand(const std::atomic<int>& pid, const std::string& folder,
                                                    int signal_number);

// A Unix socket at path, bound and closed.
void make_socket(const std::string& path);
// Whether this user may make a character device in folder (root may).
bool can_make_devices(const std::string& folder);
// A character device (the null device's numbers) at path.
void make_device(const std::string& path);

// Exchanges a and b (renameat2 with RENAME_EXCHANGE) over and over in a
// thread of its own until destroyed.
class Swapper {
 public:
  Swapper(std::string a, std::string b);
  ~Swapper();
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  long swaps() const { return swaps_.load(); }

 private:
  std::string a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// run_child() of program with args, after the shell's `ulimit limits`
// ("-n 1024", "-f 100") when limits is not empty.
ChildResult run_limited(const std::string& limits, const std::string& program, std::vector<std::string> args,
                        const std::string& input = "", const std::string& cwd = "",
                        const std::vector<std::pair<std::string, std::string>>& env = {},
                        std::atomic<int>* child_pid = nullptr);

}  // namespace test_support
