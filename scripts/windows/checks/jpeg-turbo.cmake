# libjpeg-turbo=1:2.1.5-2 mingw=12.2.0-14+deb12u1+25.2+b1
# The answers of jpeg-turbo's configure checks under MinGW (scripts/windows/build-dependencies.sh).
set(HAVE_SIZE_T "TRUE" CACHE INTERNAL "")
set(HAVE_STDDEF_H "1" CACHE INTERNAL "")
set(HAVE_STDINT_H "1" CACHE INTERNAL "")
set(HAVE_SYS_TYPES_H "1" CACHE INTERNAL "")
set(HAVE_UNSIGNED_LONG "TRUE" CACHE INTERNAL "")
set(INLINE_WORKS "1" CACHE INTERNAL "")
set(SIZE_T "8" CACHE INTERNAL "")
set(UNSIGNED_LONG "4" CACHE INTERNAL "")
