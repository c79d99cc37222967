#pragma once
// The status line at the top of the AR view: a stack of current messages, of which the one with
// the highest priority is shown (ties: the one added last). Event messages (camera toggled, photo
// taken, recording started or stopped) stay 2 seconds after their last event; the QR hint goes
// when the first code is seen; the power-saving message stays while power saving is on.
// Messages are compared by identity: the stack holds pointers to the message fields below.

#include <map>
#include <string>
#include <vector>

#include "app/screens/StatusTextMessage.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"

namespace eng {
class LocalizeStringEvent;
}
class UI_App;
class QRManager;

class UI_StatusText : public eng::Behaviour {
public:
    static constexpr float kEventMessageSeconds = 2.0f;

    std::string table = "UI Text";
    eng::Ref<::UI_App> app;
    eng::Ref<eng::LocalizeStringEvent> localizeEvent;
    StatusTextMessage defaultMessage;
    StatusTextMessage qrcodeMessage;
    StatusTextMessage cameraToggledMessage;
    StatusTextMessage photoTakenMessage;
    StatusTextMessage startRecordingMessage;
    StatusTextMessage stopRecordingMessage;
    StatusTextMessage powerSavingMessage;
    eng::Ref<QRManager> qrManager;  // promise
    bool showQRText = true;

    void InitMessages();
    void Clear();
    void AddToStack(StatusTextMessage& s);
    void AddToStackForTime(StatusTextMessage& s, float seconds);
    void RemoveFromStack(StatusTextMessage& s);
    void UpdateStatusText();
    // The message to show, or null with an empty stack.
    StatusTextMessage* ChoosePrioritizedText() const;

    const std::vector<StatusTextMessage*>& Stack() const { return stack; }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::vector<StatusTextMessage*> stack;  // oldest first, each at most once
    std::map<StatusTextMessage*, eng::SequenceHandle> timedMessageCoroutines;
};
