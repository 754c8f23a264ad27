# simdjson=3.0.1-1 mingw=12.2.0-14+deb12u1+25.2+b1
# The answers of simdjson's configure checks under MinGW (scripts/windows/build-dependencies.sh).
set(CMAKE_HAVE_LIBC_PTHREAD "1" CACHE INTERNAL "")
set(HAVE_POSIX_FORK "" CACHE INTERNAL "")
set(HAVE_POSIX_WAIT "" CACHE INTERNAL "")
