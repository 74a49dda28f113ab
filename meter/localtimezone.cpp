#include "localtimezone.h"

#include <cstdlib>

void pinLocalTimeZone()
{
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
}
