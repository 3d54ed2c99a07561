#include "app/map/archive_errors.h"

#include <StormLib.h>

namespace unitnames {

std::string describeArchiveError(unsigned long code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "unknown error";
    case ERROR_BAD_FORMAT:
    case ERROR_AVI_FILE:
      return "not an archive";
    case ERROR_FILE_CORRUPT:
      return "damaged archive";
    case ERROR_HANDLE_EOF:
      return "damaged archive (data ends early)";
    case ERROR_CHECKSUM_ERROR:
      return "damaged archive (checksum mismatch)";
    case ERROR_FILE_INCOMPLETE:
      return "damaged archive (entry incomplete)";
    case ERROR_UNKNOWN_FILE_KEY:
      return "cannot decrypt the entry (unknown key)";
    case ERROR_CAN_NOT_COMPLETE:
      // What StormLib gives when an entry's data fails to decompress.
      return "damaged archive (data cannot be decoded)";
    case ERROR_NOT_SUPPORTED:
      return "not supported by the archive library";
    default:
      // The system's own codes (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
      // ...), in the words of every other message.
      return describeSystemError(code);
  }
}

Status lastArchiveError(const std::string& whatFailed) {
  return Status::error(whatFailed + ": " + describeArchiveError(GetLastError()));
}

}  // namespace unitnames
