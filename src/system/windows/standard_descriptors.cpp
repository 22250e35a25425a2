#include "system/standard_descriptors.h"

#include <fcntl.h>
#include <io.h>

namespace quindora {

void open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) == -1 || _get_osfhandle(fd) == -2) {
      const int null = _open("NUL", _O_RDWR | _O_BINARY);
      if (null >= 0 && null != fd) {
        _dup2(null, fd);
        _close(null);
      }
    }
    // Bytes pass as they are: no line ends turned into CR LF, no Ctrl-Z taken as the end.
    _setmode(fd, _O_BINARY);
  }
}

}  // namespace quindora
