# The viewer executables that Linux program files begin with, one for each
# processor, stripped, each held to its budget, and built into the selfdoc
# tool. Each comes from a build of this same tree of its own, over musl and
# linked statically, with this machine's compiler or Debian's cross compiler
# for the processor, so that every option and link flag of the viewer
# applies to all of them; this machine's is the selfdoc-viewer target here,
# as the tests start it. A processor whose cross compiler or musl is missing
# gets an empty viewer, and selfdoc makes no programs for it.
include(ExternalProject)

# Each Linux target: its name, then the processor and the GNU triple.
set(selfdoc_linux_targets linux-x86_64 linux-arm64)
set(selfdoc_processor_linux-x86_64 x86_64)
set(selfdoc_triple_linux-x86_64 x86_64-linux-gnu)
set(selfdoc_processor_linux-arm64 aarch64)
set(selfdoc_triple_linux-arm64 aarch64-linux-gnu)
# The viewer lies well within 1 MiB: each address is one instruction away
# (the tiny code model) instead of two. Its code is not position-independent
# (the viewer is linked at a fixed address anyway), which lld needs for that
# model; the two save about 2 KiB.
set(selfdoc_flags_linux-arm64 "-mcmodel=tiny -fno-pie")
# The same code takes about a tenth more room in AArch64's fixed four-byte
# instructions than in x86-64's: its viewer's budget is 70 KiB.
set(selfdoc_budget_linux-arm64 71680)

set(host_processor ${CMAKE_SYSTEM_PROCESSOR})
if(host_processor STREQUAL "amd64")
  set(host_processor x86_64)
elseif(host_processor STREQUAL "arm64")
  set(host_processor aarch64)
endif()
set(SELFDOC_HOST_TARGET "")
foreach(target ${selfdoc_linux_targets})
  if(selfdoc_processor_${target} STREQUAL host_processor)
    set(SELFDOC_HOST_TARGET ${target})
  endif()
endforeach()
if(NOT SELFDOC_HOST_TARGET)
  message(FATAL_ERROR "selfdoc builds on x86-64 or 64-bit ARM Linux, not on ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# The viewers are built optimised whatever this build is (a debug build of
# them would need the C++ library they go without): they are made programs'
# viewers, not ones to debug here.
set(viewer_build_type ${CMAKE_BUILD_TYPE})
if(NOT viewer_build_type OR viewer_build_type STREQUAL "Debug")
  set(viewer_build_type RelWithDebInfo)
endif()

set(blob_lines "    .section .rodata\n")
set(blob_inputs)
foreach(target ${selfdoc_linux_targets})
  string(REPLACE "-" "_" symbol "selfdoc_${target}_viewer")
  set(stripped ${CMAKE_CURRENT_BINARY_DIR}/selfdoc-viewer-${target}.stripped)
  set(triple ${selfdoc_triple_${target}})
  set(musl ${selfdoc_processor_${target}}-linux-musl)
  set(budget ${SELFDOC_VIEWER_BUDGET})
  if(DEFINED selfdoc_budget_${target})
    set(budget ${selfdoc_budget_${target}})
  endif()
  set(check_budget ${CMAKE_COMMAND} -DVIEWER=${stripped} -DBUDGET=${budget}
    -P ${PROJECT_SOURCE_DIR}/scripts/check_viewer_size.cmake)
  if(target STREQUAL SELFDOC_HOST_TARGET)
    set(cxx ${CMAKE_CXX_COMPILER})
    set(objcopy ${CMAKE_OBJCOPY})
    set(system "")
    if(NOT EXISTS /usr/include/${musl}/stdio.h)
      message(FATAL_ERROR "musl's headers are missing: install the Debian package musl-dev")
    endif()
  else()
    find_program(SELFDOC_CXX_${triple} ${triple}-g++)
    find_program(SELFDOC_OBJCOPY_${triple} ${triple}-objcopy)
    set(cxx ${SELFDOC_CXX_${triple}})
    set(objcopy ${SELFDOC_OBJCOPY_${triple}})
    set(system "set(CMAKE_SYSTEM_NAME Linux)\nset(CMAKE_SYSTEM_PROCESSOR ${selfdoc_processor_${target}})\n")
  endif()
  if(cxx AND objcopy AND EXISTS /usr/include/${musl}/stdio.h)
    set(viewer_dir ${CMAKE_BINARY_DIR}/${target})
    set(viewer ${viewer_dir}/src/platform/linux/selfdoc-viewer)
    set(toolchain ${viewer_dir}-toolchain.cmake)
    file(WRITE ${toolchain}.tmp "${system}set(CMAKE_CXX_COMPILER ${cxx})\n")
    configure_file(${toolchain}.tmp ${toolchain} COPYONLY)
    # The viewer links with lld where there is one; a cross compiler looks
    # for it under its own name, or in a folder given with -B.
    set(link_flags "")
    find_program(SELFDOC_HOST_LLD ld.lld)
    if(SELFDOC_HOST_LLD)
      file(MAKE_DIRECTORY ${viewer_dir}-tools)
      file(CREATE_LINK ${SELFDOC_HOST_LLD} ${viewer_dir}-tools/ld.lld SYMBOLIC)
      set(link_flags "-B${viewer_dir}-tools/")
    endif()
    ExternalProject_Add(selfdoc-viewer-${target}
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${viewer_dir}
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${toolchain}
        -DCMAKE_BUILD_TYPE=${viewer_build_type}
        "-DCMAKE_CXX_FLAGS=${selfdoc_flags_${target}}"
        "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}"
        -DSELFDOC_VIEWER_ONLY=ON
        -DSELFDOC_MUSL=${musl}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${viewer})
    ExternalProject_Add_StepDependencies(selfdoc-viewer-${target} configure ${toolchain})
    add_custom_command(
      OUTPUT ${stripped}
      COMMAND ${objcopy} --strip-all --remove-section=.comment ${viewer} ${stripped}.sections
      COMMAND drop_section_headers ${stripped}.sections ${stripped}
      COMMAND ${check_budget}
      DEPENDS selfdoc-viewer-${target} ${viewer}
        drop_section_headers ${PROJECT_SOURCE_DIR}/scripts/check_viewer_size.cmake
      COMMENT "Stripping the ${target} viewer for made program files, within its budget")
    if(target STREQUAL SELFDOC_HOST_TARGET)
      # This machine's viewer, as the tests start it.
      add_executable(selfdoc-viewer IMPORTED GLOBAL)
      set_target_properties(selfdoc-viewer PROPERTIES IMPORTED_LOCATION ${viewer})
      add_dependencies(selfdoc-viewer selfdoc-viewer-${target})
      set(SELFDOC_VIEWER_BYTES ${stripped})
    endif()
  else()
    message(STATUS "No ${triple}-g++ and ${triple}-objcopy, or no musl for it (musl-dev:ARCH): "
      "selfdoc makes no ${target} programs")
    file(WRITE ${stripped} "")
  endif()
  list(APPEND blob_inputs ${stripped})
  string(APPEND blob_lines
    "    .balign 16\n"
    "    .globl ${symbol}_start\n"
    "    .globl ${symbol}_end\n"
    "${symbol}_start:\n"
    "    .incbin \"${stripped}\"\n"
    "${symbol}_end:\n")
endforeach()
string(APPEND blob_lines "    .section .note.GNU-stack,\"\",@progbits\n")

set(SELFDOC_LINUX_VIEWERS ${CMAKE_CURRENT_BINARY_DIR}/linux_viewers.S)
file(WRITE ${SELFDOC_LINUX_VIEWERS}.tmp "${blob_lines}")
configure_file(${SELFDOC_LINUX_VIEWERS}.tmp ${SELFDOC_LINUX_VIEWERS} COPYONLY)
set_source_files_properties(${SELFDOC_LINUX_VIEWERS} PROPERTIES OBJECT_DEPENDS "${blob_inputs}")
set(SELFDOC_LINUX_VIEWER_FILES ${blob_inputs})
