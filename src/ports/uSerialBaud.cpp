// SPDX-License-Identifier: GPL-3.0-or-later
// Line speeds without a B constant (7200, 14400, ...) through the kernel's termios2.
// Kept apart from <termios.h>, whose definitions clash with <asm/termbits.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetCustomBaudRate(int fd, int rate)
{
    struct termios2 t {
    };
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(rate);
    t.c_ospeed = static_cast<speed_t>(rate);
    return ioctl(fd, TCSETS2, &t) == 0;
}
