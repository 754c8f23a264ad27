# nlohmann-json3=3.11.2-2 mingw=12.2.0-14+deb12u1+25.2+b1
# The answers of nlohmann-json's configure checks under MinGW (scripts/windows/build-dependencies.sh).
