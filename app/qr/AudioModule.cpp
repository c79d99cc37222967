/*
 * Plays the audio clip of a content and ties the audio page's showing and hiding to content
 * selection and power saving. ShowContent ends the previous Cycle, starts a new one and hands the
 * clip to the player, whose callback opens the Audio context; the page's AfterShow and AfterHide
 * handlers then drive the rest. Each callback holds its cycle weakly and acts only while that
 * cycle is the current one, so late events of an earlier content do nothing.
 */
#include "app/qr/AudioModule.h"

#include "app/device/AudioPlayer.h"
#include "app/device/PowerSavingManager.h"
#include "app/foundation/DI.h"
#include "app/qr/QRContentManager.h"
#include "app/startup/ContextManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

namespace QRHarbor {

// The state of one show. Page and handler ids stay together so that EndCycle can detach exactly
// what this show attached, even if refs names another page by then.
struct AudioModule::Cycle {
    std::shared_ptr<const QRContent> content;
    eng::Ref<Kit::UI::Page> page;
    eng::EventHandlerId showHandler = 0;
    eng::EventHandlerId hideHandler = 0;
    bool shown = false;
};

void AudioModule::VisitFields(eng::FieldVisitor& v) {
    v.Field(audioPlayer, "audioPlayer");
    v.Inject(refs, "refs");
    v.Field(PowerSavingManager, "PowerSavingManager");
    QRContentModule::VisitFields(v);
}

void AudioModule::Awake() { DI::Resolve(*this); }

Kit::UI::Page* AudioModule::AudioPage() const {
    auto* provider = refs.Get();
    return provider ? provider->audioPage.Get() : nullptr;
}

void AudioModule::EndCycle() {
    if (!cycle) return;
    if (auto* page = cycle->page.Get()) {
        page->AfterShow.Remove(cycle->showHandler);
        page->AfterHide.Remove(cycle->hideHandler);
    }
    cycle.reset();
}

bool AudioModule::ShowContent(std::shared_ptr<const QRContent> content) {
    if (!content || content->audioClip.IsEmpty()) return false;
    auto* player = audioPlayer.Get();
    if (!player) player = DI::TryGet<AudioPlayer>();
    if (!player) {
        eng::Log::Error("[AudioModule] There is no audio player for {}", eng::LogSafe(content->id));
        return false;
    }
    QRContentModule::ShowContent(content);
    EndCycle();
    auto current = std::make_shared<Cycle>();
    current->content = content;
    // Must be set before AssignClip: its callback compares against cycle and would give up if it
    // ran during that call.
    cycle = current;
    if (auto* page = AudioPage()) {
        current->page = page;
        std::weak_ptr<Cycle> weak = current;
        current->showHandler = page->AfterShow.Add(*this, [this, weak] {
            auto c = weak.lock();
            if (!c || c != cycle) return;
            c->shown = true;
            // One show per cycle is enough; a later AfterShow must not switch power saving on
            // again for the same content.
            if (auto* p = c->page.Get()) p->AfterShow.Remove(c->showHandler);
            if (auto* saving = PowerSavingManager.Get()) {
                saving->TurnOnPowerSaving(true);
                saving->SetAboutToEnable(false);
            }
        });
        current->hideHandler = page->AfterHide.Add(*this, [this, weak] {
            auto c = weak.lock();
            if (!c || c != cycle || !c->shown) return;
            auto closed = c->content;
            EndCycle();
            if (auto* manager = qrContentManager.Get()) manager->DeselectCurrentContent(this, closed.get());
            // Another audio page is on its way: it keeps power saving on.
            if (auto* saving = PowerSavingManager.Get(); saving && !saving->AboutToEnable())
                saving->TurnOffPowerSaving();
        });
        // Only a page that will come can announce power saving: its show clears the mark.
        if (auto* saving = PowerSavingManager.Get()) saving->SetAboutToEnable(true);
    }
    std::weak_ptr<Cycle> weak = current;
    eng::Ref<AudioModule> self(this);
    player->AssignClip(content->audioClip, [self, weak] {
        auto c = weak.lock();
        auto* module = self.Get();
        // Another content may have been opened, or the module destroyed, while the clip was
        // loading; the page must not come up for this one then.
        if (!module || !c || c != module->cycle) return;
        if (auto* context = ContextManager::Instance.Get()) context->Show(UIContextType::Audio);
    });
    return true;
}

void AudioModule::HideContent() {
    // Held here because hiding the page may run the AfterHide handler, which ends the cycle. Its
    // shown flag then tells whether the closing work belongs to that handler or to the code below.
    auto current = cycle;
    if (auto* context = ContextManager::Instance.Get())
        context->Hide(UIContextType::Audio);
    else if (auto* page = AudioPage())
        page->Hide();
    if (current && !current->shown) {
        // The page never came up for this content (its clip is still loading, or it was fading
        // in): no hide of this cycle will come, so it closes here, and its announcement of power
        // saving with it.
        EndCycle();
        if (auto* manager = qrContentManager.Get()) manager->DeselectCurrentContent(this, current->content.get());
        if (auto* saving = PowerSavingManager.Get()) {
            saving->SetAboutToEnable(false);
            saving->TurnOffPowerSaving();
        }
    }
}

}  // namespace QRHarbor
