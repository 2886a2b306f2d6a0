# The console's compiler and libraries as scripts/build-handheld builds them,
# for the tests that build MIPS programs and run them under qemu-mipsel:
# POCKET92_CONSOLE_ROOT when given (cache or environment), otherwise the
# folder in build-handheld/ once it is complete. Empty when there is none.
if(NOT POCKET92_CONSOLE_ROOT)
  if(DEFINED ENV{POCKET92_CONSOLE_ROOT})
    set(POCKET92_CONSOLE_ROOT "$ENV{POCKET92_CONSOLE_ROOT}")
  elseif(EXISTS ${CMAKE_SOURCE_DIR}/build-handheld/console-root/.built-libsdl1.2)
    set(POCKET92_CONSOLE_ROOT ${CMAKE_SOURCE_DIR}/build-handheld/console-root)
  endif()
endif()
