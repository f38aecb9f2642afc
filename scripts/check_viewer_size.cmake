# Fails the build when the stripped viewer, which every made program file
# carries, has grown past its budget. Run as
#   cmake -DVIEWER=<file> -DBUDGET=<bytes> -P check_viewer_size.cmake
# The file is removed on failure, so that the next build checks again.
file(SIZE "${VIEWER}" size)
if(size GREATER BUDGET)
  file(REMOVE "${VIEWER}")
  message(FATAL_ERROR "the viewer is ${size} bytes, over its budget of ${BUDGET} bytes")
endif()
message(STATUS "the viewer is ${size} bytes of its budget of ${BUDGET}")
