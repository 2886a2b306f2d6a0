# What the console's programs are compiled with beyond the compiler wrappers'
# own flags. The project (for a build with cmake/console-mipsel.cmake) and
# the processor's room take them from here, and so does the MIPS conformance
# runner, which is built outside that build and must test the same code.
#
# The program is one static executable: code that is not position-
# independent reaches its data and functions directly, not through the
# global offset table (counted: 1.3 MIPS instructions fewer per emulated
# instruction).
#
# The processor's fetch pointer lives in $23 and its loop's budget in $22
# for the whole run (cpu/state.h): none of our code may use those registers
# for anything else, and the libraries, which do not know of them, keep
# them as they keep any callee-saved register. The defines and the
# reservations go together.
set(POCKET92_CONSOLE_FLAGS -mno-shared -mplt -ffixed-23 -DP92_FETCH_IN_REGISTER -ffixed-22 -DP92_BUDGET_IN_REGISTER)
# The processor's record is reached from the global pointer, one instruction
# instead of two for its address in every handler: the processor's code is
# built without the calling convention for shared objects (it calls none),
# its record is placed among the small data (P92_RECORDS_IN_SMALL_DATA, seen
# by every user of the record), and no other object is (-G 0: the rest of the
# program and its libraries keep theirs elsewhere). The linker notes the mix
# of the two conventions for every such object; in one static program it is
# sound.
set(POCKET92_CONSOLE_CPU_FLAGS -mno-abicalls -G0)
set(POCKET92_CONSOLE_CPU_DEFINES -DP92_RECORDS_IN_SMALL_DATA)
set(POCKET92_CONSOLE_CPU_LINK_FLAGS -Wl,--no-warn-mismatch)
