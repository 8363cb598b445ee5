#include "core/uLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *OpenLogFile(const std::string &name, bool append)
{
    if (name.empty())
        return nullptr;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                          0666);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                    && (append || ftruncate(fd, 0) == 0)
                    && fcntl(fd, F_SETFL, append ? O_APPEND : 0) == 0;
    FILE *file = ok ? fdopen(fd, append ? "a" : "w") : nullptr;
    if (!file)
        ::close(fd);
    return file;
}
