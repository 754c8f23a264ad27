# glfw3=3.3.8-1 mingw=12.2.0-14+deb12u1+25.2+b1
# The answers of glfw's configure checks under MinGW (scripts/windows/build-dependencies.sh).
set(CMAKE_HAVE_LIBC_PTHREAD "1" CACHE INTERNAL "")
set(DINPUT_H_FOUND "1" CACHE INTERNAL "")
set(XINPUT_H_FOUND "1" CACHE INTERNAL "")
set(_GLFW_HAS_64ASLR "1" CACHE INTERNAL "")
set(_GLFW_HAS_ASLR "1" CACHE INTERNAL "")
set(_GLFW_HAS_DEP "1" CACHE INTERNAL "")
