#!/usr/bin/env bash
# A compiler launcher that is a program with arguments (a list) reaches the fuzz build as the same
# list: the test that builds the fuzz targets gets it as one argument, not as loose words.
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/source"
cat > "$work/source/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(fuzz_launcher NONE)
enable_testing()
set(QZ3_FIXTURES_DIR "\${CMAKE_BINARY_DIR}/fixtures")
include("$root/cmake/Qz3Fuzzing.cmake")
END
launcher='env;QZ3_PROBE=a b;ccache'
cmake -S "$work/source" -B "$work/build" -G Ninja "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" > "$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; echo "FAIL: the probe project does not configure"; exit 1; }
(cd "$work/build" && ctest --show-only=json-v1 -R '^fuzz_build$') > "$work/tests.json" \
  || { echo "FAIL: ctest cannot list the tests"; exit 1; }
/usr/bin/python3 - "$work/tests.json" "$launcher" <<'END'
import json, sys
tests = json.load(open(sys.argv[1]))["tests"]
if len(tests) != 1:
    sys.exit(f"FAIL: {len(tests)} tests named fuzz_build")
command = tests[0]["command"]
given = [a for a in command if a.startswith("-DLAUNCHER=")]
if given != ["-DLAUNCHER=" + sys.argv[2]]:
    sys.exit(f"FAIL: the launcher reaches the fuzz build as {given}, the whole command being {command}")
END
