// gdb on the running program: the stub's place in the frame work and what
// it does while the calculator is stopped.
#pragma once

// Set by --gdb once the stub listens.
extern bool debugger_wanted;

// Puts the stub's poll into the frame work and gives it the window to keep
// going; called at start when debugger_wanted, after the front end's hooks.
void register_debugger();
