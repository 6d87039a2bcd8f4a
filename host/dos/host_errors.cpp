#include "host/dos/host_errors.h"

#include <cerrno>

#include "host/dos/dos.h"

namespace dos {

std::uint16_t dos_error_from_errno(int err, HostCall call) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
      return kInsufficientMemory;
    case ENOEXEC:
      return kInvalidFormat;
    case EROFS:
      // A write-protected medium is critical device error 0 on DOS.
      return kCriticalErrorBase + 0;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return call == HostCall::kOther ? kAccessDenied : kWriteFault;
    case EIO:
      if (call == HostCall::kRead) return kReadFault;
      if (call == HostCall::kWrite) return kWriteFault;
      return kDriveNotReady;
    default:
      // EACCES, EPERM, EEXIST, EISDIR, ENOTEMPTY, EBUSY, ETXTBSY, EBADF
      // (a handle opened the other way) and whatever else the host has.
      if (call == HostCall::kRead) return err == EISDIR || err == EBADF ? kAccessDenied : kReadFault;
      if (call == HostCall::kWrite) return err == EBADF || err == EACCES ? kAccessDenied : kWriteFault;
      return kAccessDenied;
  }
}

std::uint16_t path_error(std::uint16_t error) {
  return error == kFileNotFound ? std::uint16_t{kPathNotFound} : error;
}

}  // namespace dos
