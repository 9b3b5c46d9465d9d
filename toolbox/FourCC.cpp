// FourCC is header-only; this unit keeps the shared library non-empty until
// the other services arrive.
#include "toolbox/FourCC.h"
