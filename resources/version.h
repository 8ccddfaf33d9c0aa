// The program's facts, in one place: its version, names, copyright and home
// page. The C++ code and the resource scripts include this file; CMake reads
// it once (cmake/version.cmake) and hands the facts to everything else: the
// manifests, the resource pictures, the release scripts and the release
// check. Plain preprocessor text so that the resource compiler can read it.
#pragma once

#define TARNWELL_VERSION_TEXT "1.0.33b"
// The same version as four numbers for the version resource (1.0.33, build 2
// for the "b").
#define TARNWELL_VERSION_NUMBERS 1, 0, 33, 2

#define TARNWELL_PRODUCT_NAME "Tarnwell"
// The command-line tool's name: what its messages begin with and what its
// usage shows.
#define TARNWELL_PROGRAM_NAME "tarnwell"
#define TARNWELL_COPYRIGHT "Copyright (C) 2026 the Tarnwell team"
#define TARNWELL_HOME_PAGE "https://tarnwell.example.org/"
