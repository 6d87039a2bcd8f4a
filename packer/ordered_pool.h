// Work on many independent items spread over several threads, with the
// results taken in item order on the calling thread: the archive's order and
// the order of the lines printed stay the same whatever the timing.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace packer {

// The number of worker threads to use for count items.
inline unsigned worker_count(std::size_t count) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>(cores, std::max<std::size_t>(count, 1)));
}

// Calls produce(i, thread) for every i below count on threads workers (thread
// is the worker's number, for per-thread scratch space) and consume(i,
// result) on the calling thread in ascending i.  At most window items are
// produced ahead of the one consume waits for, which bounds the memory
// that results hold.  tick runs on the calling thread about ten times a
// second while it waits.  An exception from produce or consume stops the
// run and is rethrown once every worker has ended.
//
// With a budget, items also wait until the weights of those taken but not
// yet consumed, with theirs, stay within it (the item consume waits for is
// always taken, however heavy): memory is then bounded by what items cost,
// not by how many there are.  An item weighs weight(i) while it is
// produced and kept(i), asked once it is, while its result waits.
struct Budget {
  std::function<std::uint64_t(std::size_t)> weight;  // none: no limit
  std::function<std::uint64_t(std::size_t)> kept;    // none: weight(i) until consumed
  std::uint64_t limit = 0;
};

template <typename Result>
void run_in_order(std::size_t count, unsigned threads, std::size_t window,
                  const std::function<Result(std::size_t, unsigned)>& produce,
                  const std::function<void(std::size_t, Result&)>& consume,
                  const std::function<void()>& tick = {}, const Budget& budget = {}) {
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
  };
  std::vector<Slot> slots(count);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;      // the next item a worker takes
  std::size_t consumed = 0;  // items handed to consume
  std::uint64_t in_flight = 0;  // the weight of items taken and not yet consumed
  std::vector<std::uint64_t> held(budget.weight ? count : 0);  // each one's part of it
  bool stop = false;
  window = std::max<std::size_t>(window, 1);
  const auto weight_of = [&](std::size_t i) -> std::uint64_t { return budget.weight ? budget.weight(i) : 0; };
  const auto may_take = [&] {
    if (next >= consumed + window) return false;
    return !budget.weight || next == consumed || in_flight + weight_of(next) <= budget.limit;
  };

  auto work = [&](unsigned thread) {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || next >= count || may_take(); });
        if (stop || next >= count) return;
        i = next++;
        if (budget.weight) in_flight += held[i] = weight_of(i);
      }
      Slot slot;
      try {
        slot.result.emplace(produce(i, thread));
      } catch (...) {
        slot.error = std::current_exception();
      }
      const std::uint64_t kept = budget.kept && slot.result ? budget.kept(i) : 0;
      std::lock_guard lock(mutex);
      if (budget.kept) {
        in_flight = in_flight - held[i] + kept;
        held[i] = kept;
      }
      slots[i] = std::move(slot);
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work, t);

  std::exception_ptr failure;
  for (std::size_t i = 0; i < count && !failure; ++i) {
    Slot slot;
    {
      std::unique_lock lock(mutex);
      while (!slots[i].result && !slots[i].error) {
        changed.wait_for(lock, std::chrono::milliseconds(100));
        if (tick && !slots[i].result && !slots[i].error) {
          lock.unlock();
          tick();
          lock.lock();
        }
      }
      slot = std::move(slots[i]);
      slots[i] = Slot{};
    }
    if (slot.error) {
      failure = slot.error;
    } else {
      try {
        consume(i, *slot.result);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    slot = Slot{};  // its memory goes before the next item may take it
    std::lock_guard lock(mutex);
    consumed = i + 1;
    if (budget.weight) in_flight -= held[i];
    if (failure) stop = true;
    changed.notify_all();
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
    changed.notify_all();
  }
  for (std::thread& w : workers) w.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace packer
