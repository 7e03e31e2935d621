/*
 * Turns markers reported by the cloud recognizer into scene objects. Awake fills in the connection
 * settings and calls Open, whose callback hands each result to OnRecognized; that passes unseen
 * markers to Spawn. Spawn builds the objects, walks the marker's entries and gives the tracker a
 * target to load, and CompleteLoad continues from there with the shared SpawnContext. Callbacks
 * hold the component weakly, so a late result finds nothing to call once it is gone.
 */
#include "viewing/CloudRecognizeBehaviourNew.h"

#include <algorithm>
#include <stdexcept>

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "authoring/PayTarget.h"
#include "platform/ar/ArKit.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace kelvo::viewing {

namespace {
// Where the users panel sits in the side menu.
constexpr float usersPanelY = -164;
}  // namespace

// Covers destruction without a prior Dispose; Dispose resets the pointer, so Release is not called
// a second time here.
CloudRecognizeBehaviourNew::~CloudRecognizeBehaviourNew() {
    if (cloudRecognizer) cloudRecognizer->Release();
}

void CloudRecognizeBehaviourNew::Awake() {
    const auto& config = account::Service().Config();
    // A value set to something other than the placeholder text is kept. Just the server address
    // has a second fallback, the service base; key and secret are taken as configured, even if
    // empty.
    if (CloudServer == "CloudServer") CloudServer = config.cloudServer.empty() ? config.serviceBase : config.cloudServer;
    if (CloudKey == "CloudKey") CloudKey = config.cloudKey;
    if (CloudSecret == "CloudSecret") CloudSecret = config.cloudSecret;
    Open();
}

void CloudRecognizeBehaviourNew::Open() {
    ArKit* kit = ArKit::Current();
    if (!kit) {
        Log::Error("No AR kit is installed: markers are not recognised");
        return;
    }
    std::weak_ptr<Component> weak = SharedFromThis();
    cloudRecognizer = kit->CreateCloudRecognizer(
        {CloudServer, CloudKey, CloudSecret}, CallbackScheduler(*Engine::Current()),
        [weak](RecognitionStatus status, const std::optional<std::vector<TargetPtr>>& targets) {
            if (auto self = std::static_pointer_cast<CloudRecognizeBehaviourNew>(weak.lock())) self->OnRecognized(status, targets);
        });
}

// Also throws after Dispose, or when Open found no AR kit, because the pointer is null in those
// cases too.
std::shared_ptr<FrameSink> CloudRecognizeBehaviourNew::Input() const {
    if (!cloudRecognizer) throw std::logic_error("cloudRecognizer is null");
    return cloudRecognizer->Input();
}

void CloudRecognizeBehaviourNew::OnEnable() {
    if (cloudRecognizer && cloudRecognizer->Start()) Log::Info("Cloud recognizer started");
}

bool CloudRecognizeBehaviourNew::CloudStart() { return cloudRecognizer && cloudRecognizer->Start(); }

void CloudRecognizeBehaviourNew::CloudStop() {
    if (cloudRecognizer) cloudRecognizer->Stop();
}

void CloudRecognizeBehaviourNew::CloudClose() {
    if (cloudRecognizer) cloudRecognizer->Close();
}

void CloudRecognizeBehaviourNew::OnDisable() { CloudStop(); }

void CloudRecognizeBehaviourNew::Dispose() {
    // Downloads and set-ups of the markers end with their objects.
    StopAllRoutines();
    if (cloudRecognizer) {
        cloudRecognizer->Release();
        cloudRecognizer.reset();
    }
    // The references are tested one by one, since an object may already be gone. Clearing the list
    // afterwards lets OnDestroy run this again after an explicit call.
    for (const auto& target : targetObjs)
        if (target) target->Destroy();
    targetObjs.clear();
}

void CloudRecognizeBehaviourNew::OnDestroy() { Dispose(); }

void CloudRecognizeBehaviourNew::OnRecognized(RecognitionStatus, const std::optional<std::vector<TargetPtr>>& targets) {
    if (!targets) return;
    for (const auto& target : *targets) {
        if (!target) continue;
        // Spawn records the uid at once, so a marker listed twice in the same result is also built
        // once.
        if (std::find(loadedCloudTargetUids.begin(), loadedCloudTargetUids.end(), target->Uid()) != loadedCloudTargetUids.end())
            continue;
        Spawn(target);
    }
}

void CloudRecognizeBehaviourNew::Spawn(const TargetPtr& target) {
    // Shared because the load callback needs it after Spawn has returned.
    auto context = std::make_shared<SpawnContext>();
    // Recorded before the content is read: a marker with unreadable content is logged once and
    // skipped when reported again.
    loadedCloudTargetUids.push_back(target->Uid());
    // A marker whose content cannot be read gets no objects at all.
    auto entries = account::ReadMeta(target->Meta());
    if (!entries) {
        Log::Error("The content of marker " + target->Uid() + " cannot be read: " + entries.Error());
        return;
    }
    // Must precede the walk, because the first entry shown in this order becomes the primary one.
    SortByAuthor(*entries);
    Engine& engine = *Engine::Current();
    Scene& scene = GetElement().GetScene() ? *GetElement().GetScene() : engine.ActiveScene();

    Walk walk;
    walk.uid = target->Uid();
    walk.targetObject = &scene.CreateRoot(target->Uid());
    // Listed right away, so Dispose destroys the object even if no tracker is set and Spawn
    // returns early.
    targetObjs.emplace_back(walk.targetObject);
    auto& controller = walk.targetObject->AddComponent<ImageTargetController>();
    controller.SetTargetFromCloud(target->Clone());
    controller.ImageTracker = Tracker;
    controller.paytarget = paytarget;
    controller.payButton = payButton;
    context->targetController = Ref<ImageTargetController>(&controller);

    if (Element* menu = scene.FindWithTag("RightMenu")) walk.usersPanel = engine.Instantiate("TargetUsers", menu);
    if (walk.usersPanel) {
        walk.usersPanel->name = target->Uid();
        walk.usersPanel->rect.anchoredPosition = {walk.usersPanel->rect.anchoredPosition.x, usersPanelY};
        walk.usersPanel->localScale = {1, 1, 1};
    }

    const auto account = account::AccountFiles().SignedInAccount();
    // Stays true until an entry is shown. With entries X hidden, Y shown and Z shown, Y becomes
    // the primary and Z goes to SpawnFurther.
    bool primaryOpen = true;
    for (const auto& entry : *entries) {
        if (primaryOpen) {
            // Stored before judging, so if no entry is shown the context keeps the last one tried
            // and its quad stays empty.
            context->metaJson = entry;
            const auto judged = JudgeEntry(entry.target_term, entry.user_id, account);
            if (!judged.shown) continue;
            SpawnPrimary(*context, walk, entry);
            primaryOpen = false;
            ApplyPayData(judged.pay, *context, walk.uid, account);
        } else {
            // Judged against the primary entry's user_id, not this entry's own.
            const auto judged = JudgeEntry(entry.target_term, context->metaJson.user_id, account);
            if (!judged.shown) continue;
            SpawnFurther(*context, walk, entry);
            // A later entry can overwrite the pay data of an earlier one; Unchanged leaves it
            // alone.
            ApplyPayData(judged.pay, *context, walk.uid, account);
        }
    }

    if (!Tracker) {
        Log::Error("The recognition component has no image tracker: marker " + target->Uid() + " is not tracked");
        return;
    }
    std::weak_ptr<Component> weak = SharedFromThis();
    Tracker->LoadTarget(controller.target, controller.Events(), [weak, context](const TargetPtr&, bool) {
        if (auto self = std::static_pointer_cast<CloudRecognizeBehaviourNew>(weak.lock())) self->CompleteLoad(context);
    });
}

// Writes the same state to the pay target and the controller. Filled without a signed-in account
// has the effect of clearing: empty ids and a balance of "0".
void CloudRecognizeBehaviourNew::ApplyPayData(PayData pay, const SpawnContext& context, const std::string& targetUid,
                                              const std::optional<account::QueryJson>& account) {
    if (pay == PayData::Unchanged) return;
    const bool fill = pay == PayData::Filled && account;
    if (paytarget)
        if (auto* target = paytarget->GetComponent<PayTarget>()) {
            target->uid = fill ? targetUid : "";
            target->user_id = fill ? account->ID : "";
            target->balans = fill ? account->UF_BALANS : "0";
        }
    if (context.targetController) context.targetController->uid = fill ? targetUid : "";
}

}  // namespace kelvo::viewing
