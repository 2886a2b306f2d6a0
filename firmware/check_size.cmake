# The machine accepts only ROM images of exactly 1 MB (or 2 MB).
file(SIZE ${IMAGE} size)
if(NOT size EQUAL 1048576)
  file(REMOVE ${IMAGE})
  message(FATAL_ERROR "firmware image is ${size} bytes, not 1048576")
endif()
