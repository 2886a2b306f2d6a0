// Buttons to calculator keys while the emulation runs.
#pragma once

int dispatch_input();
void release_all_keys();
