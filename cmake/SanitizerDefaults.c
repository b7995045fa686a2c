/* Built into every program and test of a sanitizer build. */

#include <stdlib.h>

/* GCC 12's runtime finds the size of a thread's dynamic TLS block (a
 * library loaded late, such as the GL driver) by reading a header that
 * glibc stopped writing long ago. A block that happens to start 16 bytes
 * into a page makes it read garbage, and the leak checker then crashes on
 * the bogus range at the exit. Without the interception those blocks are
 * plain heap blocks reached through the thread's own table, so leak
 * checking stays whole. */
const char* __asan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}

/* The same runtime's allocator is not safe across fork: a child that
 * allocates before it runs a program spins for ever on a lock that another
 * thread of the parent held. libdbus does just that when it starts a
 * session bus of its own for a process that has none (SDL asks for one as
 * sound starts), and the child outlives the test. No bus is started here. */
__attribute__((constructor)) static void StartNoSessionBus(void)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}
