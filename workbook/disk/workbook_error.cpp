#include "workbook/disk/workbook_error.h"

#include <cerrno>

namespace korvan {

WorkbookFailure DamagedUnlessKnown(const WorkbookError& error) {
  return error.Kind() == WorkbookFailure::kOther ? WorkbookFailure::kDamaged : error.Kind();
}

WorkbookFailure FailureOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return WorkbookFailure::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return WorkbookFailure::kNoAccess;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return WorkbookFailure::kNoSpace;
    default:
      return WorkbookFailure::kOther;
  }
}

}  // namespace korvan
