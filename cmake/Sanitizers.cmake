# VELKA_SANITIZE: every target of the tree built with AddressSanitizer and
# UndefinedBehaviorSanitizer, so the test suite finds memory errors, leaks and undefined
# behaviour in our code and in the way we call Qt. Clang only: its runtime also carries
# LeakSanitizer and libFuzzer, so the fuzz targets share this build.
option(VELKA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)

if(VELKA_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VELKA_SANITIZE needs clang (configure with CXX=clang++), "
                            "not ${CMAKE_CXX_COMPILER_ID}")
    endif()
    # Undefined behaviour stops the program, so a test that meets it fails. -O1 with line
    # tables only: readable stacks at a fraction of the compile and link time of -O2 -g;
    # these come after the build type's flags and override them.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -O1 -gline-tables-only)
    # lld links the instrumented binaries much faster than ld.bfd.
    add_link_options(-fsanitize=address,undefined -fuse-ld=lld)
endif()
