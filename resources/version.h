// The program's version, in one place: the About box, the splash picture, the
// command-line tool's --version, the Windows version resource, the manifests
// and the release zip's name all read it from here. Plain preprocessor text so
// that the resource compiler, CMake and the scripts can read it too.
#pragma once

#define TARNWELL_VERSION_TEXT "1.0.33b"
// The same version as four numbers for the version resource (1.0.33, build 2
// for the "b").
#define TARNWELL_VERSION_NUMBERS 1, 0, 33, 2

#define TARNWELL_PRODUCT_NAME "Tarnwell"
#define TARNWELL_COPYRIGHT "Copyright (C) 2026 the Tarnwell team"
