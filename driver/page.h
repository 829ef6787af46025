// The page record's release, which page open and page close share.
#ifndef DRIVER_PAGE_H
#define DRIVER_PAGE_H

#include "instance.h"

// Frees the page's tag set, when it has one, and the record. The page is
// no longer in its instance's list.
void ReleasePage(JBIGPage* page);

#endif
