// Tests that start a linked program through wine: they run where this host
// can run 32-bit Windows programs and are skipped, saying why, where the
// shared probe finds that it cannot.
#pragma once

#include "linker/ProgramStart.h"

#include <gtest/gtest.h>

#define OMBRIX_SKIP_UNLESS_PROGRAMS_RUN()                                                                   \
    if (!ProgramHost().RunsPrograms())                                                                      \
    GTEST_SKIP() << "wine kann hier keine 32-Bit-Programme ausführen"
