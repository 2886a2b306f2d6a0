// The console's processor clock. Only the handheld build touches registers;
// everywhere else the requested value is only recorded.
#pragma once

void open_clock_registers();
void restore_clock_on_exit();
