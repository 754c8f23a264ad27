# Sourced by the build scripts (from the clone's root). When ccache is
# installed, sets the compiler cache up for this clone and KELPO_LAUNCHER to
# the launcher for CMake's -DCMAKE_<LANG>_COMPILER_LAUNCHER; otherwise
# KELPO_LAUNCHER is empty (no launcher).
#
# A build of the same sources in another clone, or in another build folder,
# finds the cache warm:
# - base_dir is the clone's root, so ccache hands the compiler paths relative
#   to the build folder and hashes no absolute path of the clone;
# - hash_dir off: the build folder's path is not hashed either. (Debug
#   information then names the folder of whichever clone filled the cache;
#   source locations never do, see kelpo_add_subdirectory.)
# - the size holds CI's four builds (Linux, AddressSanitizer,
#   ThreadSanitizer, Windows) and the fuzz targets twice over.
#
# The settings travel in the launcher too (env VAR=... ccache), so a later
# `cmake --build` by hand uses the same entries. KELPO_CCACHE=0 builds without
# the cache; the caller's CCACHE_DISABLE, CCACHE_DIR and CCACHE_MAXSIZE apply.
KELPO_LAUNCHER=""
if [ "${KELPO_CCACHE:-1}" != 0 ] && command -v ccache > /dev/null 2>&1; then
  CCACHE_BASEDIR=$PWD
  CCACHE_NOHASHDIR=1
  CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  export CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_MAXSIZE
  KELPO_LAUNCHER="env;CCACHE_BASEDIR=$CCACHE_BASEDIR;CCACHE_NOHASHDIR=1;CCACHE_MAXSIZE=$CCACHE_MAXSIZE;ccache"
fi
