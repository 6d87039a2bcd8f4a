/*
 * Works from the mode's type bits alone, without touching the disk, so a link is seen as one only
 * if the caller's stat did not follow it.
 */
#include <sys/stat.h>

#include "host/disk/status.h"

namespace disk {

Obstacle obstacle_of(mode_t mode, bool want_folder) {
  if (S_ISLNK(mode)) return Obstacle::kLink;
  if (S_ISFIFO(mode)) return Obstacle::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Obstacle::kDevice;
  if (S_ISSOCK(mode)) return Obstacle::kSocket;
  if (S_ISDIR(mode)) return want_folder ? Obstacle::kNone : Obstacle::kFolder;
  // Whatever no test above caught counts as a regular file: mode 0100644 gives kFile where a
  // folder is wanted, otherwise kNone.
  return want_folder ? Obstacle::kFile : Obstacle::kNone;
}

const char* obstacle_name(Obstacle obstacle) {
  switch (obstacle) {
    case Obstacle::kLink: return "symbolic link";
    case Obstacle::kFolder: return "folder";
    case Obstacle::kFile: return "file";
    case Obstacle::kFifo: return "FIFO";
    case Obstacle::kDevice: return "device";
    case Obstacle::kSocket: return "socket";
    // Shares the empty string below with values outside the enumeration, so the result is never
    // null.
    case Obstacle::kNone: break;
  }
  return "";
}

}  // namespace disk
