// The link port: a raw byte stream through the link device, and file
// transfers spoken with the calculator's packet protocol.
#pragma once

extern bool transfer_ever_started;

void link_open(const char* path);
