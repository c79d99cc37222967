#pragma once
// Follows the QR codes and what they open as the visitor goes: one log line per event ("[QR]
// code registered: A12", "[QR] opened Document doc-great-fire", "[QR] closed doc-great-fire after
// 4.20 s", "[QR] commentary Clockmaker CZ: playing") with the virtual time; the terminal's
// one-line-per-stage account shows the same lines.

#include <map>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Ref.h"

class AudioPlayer;

namespace QRHarbor {
class NewQRCodeTracker;
class QRContentManager;
}  // namespace QRHarbor

namespace guidehost {

class QrMonitor {
public:
    explicit QrMonitor(eng::Engine& engine);
    ~QrMonitor();
    QrMonitor(const QrMonitor&) = delete;
    QrMonitor& operator=(const QrMonitor&) = delete;

    // Logs what the visit opened (once; nothing when no code was ever registered or opened).
    void Summarize();

    enum class CodeState { Unknown, Found, Registered, Anchored };

private:
    void OnFrame();
    void FindParts();
    void FollowCodes();
    void FollowContent();
    void FollowAudio();

    eng::Engine& engine;
    eng::FrameHookId hook = 0;
    double nextSearch = 0;
    eng::Ref<QRHarbor::NewQRCodeTracker> tracker;
    eng::Ref<QRHarbor::QRContentManager> contents;
    eng::Ref<AudioPlayer> player;

    std::map<std::string, CodeState> codes;
    std::string openId;  // the open content's id; empty: none
    double openedAt = 0;
    bool playing = false;
    std::string playingClip;
    float lastPosition = 0;  // of the playing clip, as a fraction
    double lastLength = 0;   // its length in seconds

    int registered = 0;
    int opened = 0;
    int commentaries = 0;
    bool summarized = false;
};

}  // namespace guidehost
