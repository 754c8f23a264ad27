# Sourced by the build scripts. `kelpo_generator <build folder>` prints the
# CMake generator option for that folder: Ninja when it is installed and the
# folder is new. A folder configured before keeps the generator it has,
# which CMake cannot change in place.
#
# Ninja starts compiling a program's files while the libraries it links are
# still being built; make waits for them, so on two cores one of them often
# idles (see README.md, Test).
kelpo_generator() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja > /dev/null 2>&1; then
    echo "-G Ninja"
  fi
}
