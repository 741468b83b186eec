// Private to the Windows backend: the one place that includes <windows.h>,
// without the parts of it the library never uses and without its min and max
// macros.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
