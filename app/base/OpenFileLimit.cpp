/*
 * Raises the soft open-file limit to the hard limit, keeps the old value when the system refuses,
 * and returns the limit now in force.
 */
#include "OpenFileLimit.h"

#include <sys/resource.h>

long RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max)
    {
        const rlim_t previous = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            limit.rlim_cur = previous;
    }
    return static_cast<long>(limit.rlim_cur);
}
