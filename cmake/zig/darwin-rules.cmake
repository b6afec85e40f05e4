# Loaded after CMake's Darwin platform rules for the Zig macOS builds. Zig's
# linker has no -bundle: the addon is linked as a dynamic library instead,
# which dlopen (and so Node's require) loads just the same.
set(CMAKE_SHARED_MODULE_CREATE_C_FLAGS "-shared -Wl,-headerpad_max_install_names")
set(CMAKE_SHARED_MODULE_CREATE_CXX_FLAGS "-shared -Wl,-headerpad_max_install_names")
