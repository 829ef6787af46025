// The driver's entry points, as the entry table and the exports hand them
// out: declared in the public header, which the definitions must match,
// beside the records that the handles name.
#ifndef DRIVER_ENTRY_POINTS_H
#define DRIVER_ENTRY_POINTS_H

#include "../include/zorazuz.h"
#include "instance.h"

#endif
