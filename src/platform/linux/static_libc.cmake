# The viewer executable over a C library of its own (c_library.cpp), linked
# statically: a made program needs no loader and no library of the system
# it runs on. Included by a build of the viewer alone, with SELFDOC_MUSL the
# musl triple of its processor (x86_64-linux-musl, aarch64-linux-musl).
#
# Every source of this build sees the headers of musl, Debian's small C
# library, in place of the system's C library: they declare what the own
# library defines, with the kernel's constants and records of that
# processor. The compiler's own C++ headers come first (the viewer uses
# their templates, never the C++ library itself), then musl's, then the
# compiler's built-in ones.
set(SELFDOC_MUSL_INCLUDE /usr/include/${SELFDOC_MUSL})
if(NOT EXISTS ${SELFDOC_MUSL_INCLUDE}/stdio.h)
  message(FATAL_ERROR "musl's headers for ${SELFDOC_MUSL} are missing: install the Debian package "
    "musl-dev (for another processor, musl-dev:ARCH, e.g. musl-dev:arm64)")
endif()
set(cxx_headers)
set(compiler_headers)
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(dir MATCHES "/c\\+\\+/")
    list(APPEND cxx_headers -isystem${dir})
  elseif(dir MATCHES "/gcc(-cross)?/" OR dir MATCHES "/clang/")
    list(APPEND compiler_headers -isystem${dir})
  endif()
endforeach()
if(NOT cxx_headers)
  message(FATAL_ERROR "the C++ headers of ${CMAKE_CXX_COMPILER} were not found")
endif()
add_compile_options(-nostdinc ${cxx_headers} -isystem${SELFDOC_MUSL_INCLUDE} ${compiler_headers}
  -include ${CMAKE_CURRENT_LIST_DIR}/cxx_headers_over_musl.h)

# The compiler's helpers, the one library the link takes
# (src/platform/linux/CMakeLists.txt links with it).
separate_arguments(compiler_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${compiler_flags} -print-libgcc-file-name
  OUTPUT_VARIABLE SELFDOC_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
set(SELFDOC_STATIC_END ${SELFDOC_LIBGCC})
