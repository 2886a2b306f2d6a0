// The memory file and the five save slots.
#pragma once

int save_machine_state(const char* path);
int load_machine_state(const char* path);
void scan_slots();
