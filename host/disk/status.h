// What a step on the disk below an output folder gives: success, a host
// error (errno), or a refusal for what stands in the way.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace disk {

// What stands at a member's name, or where one of its folders belongs,
// and is not what may be written through or into.
enum class Obstacle : std::uint8_t {
  kNone,
  kLink,    // a symbolic link
  kFolder,  // a folder where a file belongs
  kFile,    // a file where a folder belongs
  kFifo,
  kDevice,  // a character or block device
  kSocket,
};

struct Status {
  int error = 0;                       // errno of the step that failed
  Obstacle obstacle = Obstacle::kNone;  // set when refused for what stands there
  bool ok() const { return error == 0 && obstacle == Obstacle::kNone; }
};

// The obstacle a file of this mode is where a file (want_folder false) or
// a folder belongs; kNone when it may stand there.
Obstacle obstacle_of(mode_t mode, bool want_folder);
// A few words for messages: "symbolic link", "folder", "file", "FIFO",
// "device", "socket".
const char* obstacle_name(Obstacle obstacle);

}  // namespace disk
