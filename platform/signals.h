// The ending signals: SIGTERM, SIGHUP and SIGINT only note the request, in
// EndRequested; the next button poll ends the program (runner/ending).
#pragma once
#include <csignal>

extern volatile std::sig_atomic_t EndRequested;

// Notes SIGTERM, SIGHUP and SIGINT in EndRequested.
void install_end_signals();
