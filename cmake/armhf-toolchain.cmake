# Cross-building for the pendant's 32-bit Arm (Debian armhf) on a Debian build
# machine with the armhf architecture added (scripts/packages-armhf):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake ...
# The target's libraries are the :armhf packages in their multiarch folders of
# this machine, so no sysroot; Qt's code generators (moc, uic, rcc) are the
# native ones its CMake files name, and the pictures are rendered by native
# builds of the project's own tools (see PENDANT_HOST_TOOLS in CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# The whole program is built by one compiler, so GCC's notes that Arm's
# argument passing changed in GCC 7.1 concern nothing here.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# pkg-config reads only the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

# Test programs, and the programs they start, run under user-mode emulation.
# The armhf dynamic loader is installed in the real root by libc6:armhf.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)

# Never link a library of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
