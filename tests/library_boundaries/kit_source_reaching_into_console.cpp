// Compiled as a source of the interface kit would be: with the kit's include
// path and nothing else. The console's public header is found; its shared
// blocks are the console's own, so the second include must not be, and the
// test private_headers_stay_private passes only when the compiler says so.
#include "velmor/console/console_id.h"

#include "console/shared_block/shared_block.h"
