// The button poll: one event of the queue at a time into the held buttons,
// with the scripted run's step and a pending end on every poll.
#pragma once
#include "platform/buttons.h"

// Takes at most one event; true when some button is held. Never blocks.
bool poll_buttons(ButtonSample* sample);
// The poll of the running calculator's input dispatch. In the PC-keyboard
// layout the keys type on the calculator directly and only the menu key
// comes back (as SELECT); otherwise the same as poll_buttons.
bool poll_emulation_buttons(ButtonSample* sample);
// Polls every 100 ms until a button is held.
bool wait_for_press(ButtonSample* sample);
// Polls until no button is held.
void wait_for_release();
