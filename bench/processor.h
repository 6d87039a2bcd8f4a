// Keeping a benchmark on one processor, so that what it times and the
// peers it runs share the same one.
#pragma once

#include <sched.h>

namespace bench {

// Keeps this process, and the processes it starts, to the processor it runs
// on now.  Without it the measurements still go ahead.
inline void keep_to_this_processor() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

}  // namespace bench
