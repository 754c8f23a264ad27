# googletest=1.12.1-0.2 mingw=12.2.0-14+deb12u1+25.2+b1
# The answers of googletest's configure checks under MinGW (scripts/windows/build-dependencies.sh).
