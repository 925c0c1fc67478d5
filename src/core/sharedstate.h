#pragma once

#include <QString>

// The program-wide variables through which the search, the host check, the
// address switch and the playback supervisor talk to one another. One instance,
// owned by the application object; everything touching it runs on the
// user-interface thread, so it needs no lock.
struct SharedState
{
    // 1-based row, in the candidate list, of the candidate being tried or played.
    int currentCandidate = 0;
    // The media type: "mp3", "wma", "a" (all types), "rm", or whatever text the
    // settings file held.
    QString musicType;
    // Supervisor ticks spent connecting or buffering.
    int waitTicks = 0;
    // The next captured result page opens the candidate window instead of playing.
    bool searchOnly = false;
    // The candidate under the host check names a port other than 3210, so the
    // lookup's outcome is ignored.
    bool explicitPort = false;
};
