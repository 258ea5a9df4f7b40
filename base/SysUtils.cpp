#include "SysUtils.h"

#include <cstring>

String SysErrorMessage(int ErrorCode) { return std::strerror(ErrorCode); }
