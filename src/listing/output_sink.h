// The output sink now lives below the listing, beside the exports that write
// through it too; this header keeps the old include path working for programs
// built against earlier versions of the library.
#pragma once

#include "io/output_sink.h"
