/*
 * Records the first stop signal in an atomic that the run can poll through Received, and later
 * ends the process by that same signal. Install has to run first, and ExitLikeIt belongs after the
 * orderly shutdown, because it does not return once a signal has come.
 */
#include "host/guide/StopSignals.h"

#include <signal.h>

#include <atomic>

namespace guidehost {

namespace {

std::atomic<int> stopSignalsReceived{0};
// The handler can interrupt any code, so it must not wait for a lock.
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void StopSignalsHandler(int signal) {
    int none = 0;
    // Succeeds only while the value is 0, so a second signal does not replace the first.
    stopSignalsReceived.compare_exchange_strong(none, signal);
}

}  // namespace

void StopSignals::Install() {
    struct sigaction action {};
    action.sa_handler = StopSignalsHandler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in a system call ends early, and the run sees the signal sooner.
    action.sa_flags = 0;
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int StopSignals::Received() { return stopSignalsReceived.load(); }

void StopSignals::ExitLikeIt() {
    const int signal = Received();
    if (signal == 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A blocked signal would stay pending, and raise would return without ending the process.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

}  // namespace guidehost
