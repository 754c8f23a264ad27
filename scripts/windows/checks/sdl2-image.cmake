# libsdl2-image=2.6.3+dfsg-1 mingw=12.2.0-14+deb12u1+25.2+b1
# The answers of sdl2-image's configure checks under MinGW (scripts/windows/build-dependencies.sh).
