// The program's start: composes the rooms, registers the machine's hooks and
// the main menu, opens the screen and runs the calculator.
#pragma once

// The data directory ".", the screenshot counter, the default settings and
// mapping, then ti92.cfg, the save slots and default.kbd.
void init_host_configuration();
// The screen, then in this order the key layout, the splash (START or B cuts
// it short) and the on-screen keyboard's skin.
void start_screen();
// Fills the machine's hook table and the dispatch's main-menu pointer.
void register_front_end();
// From the configuration to the execution loop, which never returns; a
// machine that cannot be prepared ends the program with exit code 10.
[[noreturn]] void program_start();
// At exit: the link closed, the standard streams flushed, the clock restored.
void restore_host_on_exit();
