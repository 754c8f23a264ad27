# fmtlib=9.1.0+ds1-2 mingw=12.2.0-14+deb12u1+25.2+b1
# The answers of fmt's configure checks under MinGW (scripts/windows/build-dependencies.sh).
set(has_std_0x_flag "1" CACHE INTERNAL "")
set(has_std_11_flag "1" CACHE INTERNAL "")
