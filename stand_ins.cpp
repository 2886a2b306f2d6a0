// Weak stand-ins for operations whose rooms are still being built, so that
// every room links and tests on its own. A real definition anywhere in the
// program replaces its stand-in at link time; this file shrinks as rooms land.
#include <cstdlib>

#include "cpu/state.h"
#include "host/buttons.h"
#include "host/automation.h"
#include "host/clock.h"
#include "host/screen.h"
#include "host/settings.h"
#include "input/dispatch.h"
#include "input/key_mapping.h"
#include "input/onscreen_keyboard.h"
#include "machine/io_ports.h"
#include "machine/keyboard_matrix.h"
#include "machine/lcd.h"
#include "machine/link_port.h"
#include "machine/memory.h"
#include "machine/startup.h"
#include "machine/state_files.h"
#include "menus/main_menu.h"

#define STAND_IN __attribute__((weak))

// Processor.
STAND_IN CpuState cpu;
STAND_IN uint32_t CondFlags;
STAND_IN uint32_t SpecialFlags;
STAND_IN int32_t PendingIrqLevel = -1;
STAND_IN int32_t instruction_counter;
STAND_IN int32_t tick_period = 640;
STAND_IN void compose_sr() {}
STAND_IN void write_sr() {}
STAND_IN uint32_t current_pc() { return cpu.pc_base + static_cast<uint32_t>(cpu.fetch_ptr - cpu.fetch_base); }
STAND_IN void jump_to(uint32_t address) {
  cpu.pc_base = address & 0xFFFFFF;
  cpu.fetch_ptr = cpu.fetch_base = host_pointer(cpu.pc_base);
}
STAND_IN void write_processor_record(ProcessorStateRecord&) {}
STAND_IN void read_processor_record(const ProcessorStateRecord&) {}
STAND_IN void build_decoder() {}
STAND_IN void run_cpu() {
  for (;;) hardware_tick();
}

// Machine.
STAND_IN uint8_t io_read_byte(uint32_t port) { return IoRegisters[port]; }
STAND_IN void io_write_byte(uint32_t port, uint8_t value) { IoRegisters[port] = value; }
STAND_IN void hardware_tick() {}
STAND_IN bool tick_runs_frame_work = true;
STAND_IN void link_check_on_mask_lowered() {}
STAND_IN bool transfer_ever_started;
STAND_IN void link_open(const char*) {}
STAND_IN int save_machine_state(const char*) { return 1; }
STAND_IN int load_machine_state(const char*) { return 1; }
STAND_IN void scan_slots() {}
STAND_IN uint8_t KeyState[KEY_STATE_SIZE];
STAND_IN uint8_t matrix_row_byte(int) { return 0; }
STAND_IN void setup_lcd() {}
STAND_IN void set_lcd_source(uint8_t*) {}
STAND_IN void lcd_refresh() {}

// Host.
STAND_IN Settings settings = {0, 3, 0, 336, 0, 0, 0};
STAND_IN void open_clock_registers() {}
STAND_IN void restore_clock_on_exit() {}
STAND_IN void init_host_configuration() {}
STAND_IN void init_screen() {}
STAND_IN void shutdown_and_exit(int code) { std::exit(code); }
STAND_IN void clear_to_emulation_background() {}
STAND_IN bool poll_buttons(ButtonSample* sample) {
  *sample = {};
  return false;
}
STAND_IN bool wait_for_press(ButtonSample* sample) {
  *sample = {};
  return true;
}
STAND_IN void wait_for_release() {}

STAND_IN void automation_step() {}
STAND_IN void pace_emulation() {}

// Input.
STAND_IN int dispatch_input() { return 0; }
STAND_IN void release_all_keys() {}
STAND_IN void reset_mapping_to_defaults() {}
STAND_IN int load_default_mapping() { return 1; }
STAND_IN bool keyboard_active;
STAND_IN void onscreen_keyboard_step() {}
STAND_IN void set_keyboard_offset(int, int) {}
STAND_IN void draw_keyboard(bool) {}

// Menus.
STAND_IN void run_main_menu() {}
