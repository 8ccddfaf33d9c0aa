// The program's version, in one place: the About box, the command-line tool's
// --version and the Windows version resource all read it from here. Plain
// preprocessor text so that the resource compiler can include it too.
#pragma once

#define TARNWELL_VERSION_TEXT "1.0.33b"
// The same version as four numbers for the version resource (1.0.33, build 2
// for the "b").
#define TARNWELL_VERSION_NUMBERS 1, 0, 33, 2
