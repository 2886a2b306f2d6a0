// Fills the dispatch table: the generated handler lists for the canonical
// opcodes, then every other opcode copies the entry of the one it shares,
// as the build worked it out or as the definition table gives it at start.
#include <cstdlib>
#include <vector>

#include "cpu/core.h"

Handler DispatchTable[65536];

#define P92_HANDLER_LISTS(X) \
  X(alu_0) X(alu_1) X(alu_2) X(alu_3) X(move_0) X(move_1) X(move_2) X(flow_0) X(shift_0) X(bits_0)
#define P92_DECLARE(name) extern const HandlerEntry HANDLERS_##name[];
P92_HANDLER_LISTS(P92_DECLARE)
#define P92_LIST(name) HANDLERS_##name,
static const HandlerEntry* const HandlerList[] = {P92_HANDLER_LISTS(P92_LIST)};

extern const uint16_t ServingOpcode[65536];

namespace {

void fill_canonical_entries() {
  for (Handler& h : DispatchTable) h = illegal_instruction;
  for (const HandlerEntry* list : HandlerList)
    for (const HandlerEntry* e = list; e->handler; ++e) DispatchTable[e->opcode] = e->handler;
}

}  // namespace

// The sharing was worked out at build time by the same decoder code as
// below (no instruction: 0xFFFF, itself illegal); only the copies are left.
void build_decoder() {
  fill_canonical_entries();
  for (uint32_t i = 0; i < 65536; ++i) {
    uint32_t serving = ServingOpcode[i];
    Handler h = DispatchTable[serving];
    if (h == illegal_instruction && serving != 0xFFFF) std::abort();  // the built-in tables disagree
    DispatchTable[i] = h;
  }
}

void build_decoder_from_definitions() {
  // Used only while building.
  std::vector<DecodedOp> decode_table(65536);
  parse_definitions(decode_table.data());
  share_handlers(decode_table.data());

  fill_canonical_entries();
  for (uint32_t i = 0; i < 65536; ++i) {
    const DecodedOp& op = decode_table[i];
    if (op.mnemonic == 0 || op.shared == -1) continue;
    Handler h = DispatchTable[op.shared];
    if (h == illegal_instruction) std::abort();  // the built-in tables disagree
    DispatchTable[i] = h;
  }
}
