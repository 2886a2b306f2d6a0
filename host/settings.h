// The persistent host settings (ti92.cfg) and start-up configuration.
#pragma once

void init_host_configuration();
