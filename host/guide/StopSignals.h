#pragma once
// SIGTERM, SIGINT and SIGHUP to the host: the run stops at the end of the frame, the host ends as
// at a normal end (the app writes what it keeps, the servers it started are stopped) and then
// dies of the signal, so that whoever sent it sees the usual status.

namespace guidehost {

class StopSignals {
public:
    // Catches the three signals for the rest of the program's life.
    static void Install();
    // The first stop signal that came, or 0.
    static int Received();
    // Dies of the signal that came, with its default action; returns when none came.
    static void ExitLikeIt();
};

}  // namespace guidehost
