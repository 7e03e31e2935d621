#pragma once
// The viewing scene's recognition component: owns the cloud recognizer, and for every marker the
// recognition service reports for the first time makes its target object with its controller,
// its panel of content buttons in the side menu, the player (or model) for its primary entry and
// its pay data, then has the image tracker load it; once loaded, the primary video is set up,
// from the video cache when a complete copy is there, else streamed while it downloads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/Records.h"
#include "platform/ar/CloudRecognizer.h"
#include "platform/ar/ImageTracker.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Graphic.h"
#include "viewing/ImageTargetController.h"
#include "viewing/MetaEntries.h"

namespace kelvo::viewing {

// What the spawning steps of one marker share with its load completion.
struct SpawnContext {
    account::MetaJson metaJson;  // the primary entry (or the last one tried)
    std::string videoName;       // the primary entry's file name
    Ref<Element> quad;           // the primary entry's player
    Ref<ImageTargetController> targetController;
};

class CloudRecognizeBehaviourNew : public Component {
public:
    Ref<kelvo::ImageTracker> Tracker;
    // Left at these texts they are taken from the client's configuration when the component is made.
    std::string CloudServer = "CloudServer";
    std::string CloudKey = "CloudKey";
    std::string CloudSecret = "CloudSecret";
    Ref<Element> rightMenu;
    Ref<Element> paytarget;
    Ref<Element> payButton;
    std::unique_ptr<CloudRecognizer> cloudRecognizer;
    std::vector<std::string> loadedCloudTargetUids;
    std::vector<Ref<Element>> targetObjs;

    ~CloudRecognizeBehaviourNew() override;

    // std::logic_error "cloudRecognizer is null" before Open.
    std::shared_ptr<FrameSink> Input() const;
    void Open();
    bool CloudStart();
    void CloudStop();
    void CloudClose();
    void Dispose();

    // The result callback.
    void OnRecognized(RecognitionStatus status, const std::optional<std::vector<TargetPtr>>& targets);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // Where the walk over one marker's entries is.
    struct Walk {
        std::string uid;
        Element* targetObject = nullptr;
        Element* usersPanel = nullptr;
        Element* group = nullptr;  // the current author group
        std::string authorId;      // the current author
        NameParts primaryName;
    };
    void Spawn(const TargetPtr& target);
    void SpawnPrimary(SpawnContext& context, Walk& walk, const account::MetaJson& entry);
    void SpawnFurther(SpawnContext& context, Walk& walk, const account::MetaJson& entry);
    Element* MakeAuthorGroup(Walk& walk, const account::MetaJson& entry);
    Element* MakeContentButton(Walk& walk, const std::string& buttonName, const std::string& caption);
    void ApplyPayData(PayData pay, const SpawnContext& context, const std::string& targetUid,
                      const std::optional<account::QueryJson>& account);
    void CompleteLoad(const std::shared_ptr<SpawnContext>& context);
    void SetUpPlayer(const SpawnContext& context);

    // The primary video's source: the cache file when it passes the cache check, else the URL
    // while the video downloads into the cache.
    Routine ChooseVideoSource(Ref<Element> player, std::string url, std::string videoName,
                              Ref<ImageTargetController> controller);
    Routine playThisURLInVideo(Ref<Element> player, std::string source);
    Routine loadVideoFromThisURL(Ref<Element> player, std::string url, std::string videoName,
                                 Ref<ImageTargetController> controller);
    Routine POST(std::string userId, Ref<Text> text);
    // The model bundle of a 3D entry: media base + "/kelvo3/uploads/" + the file's base name + "_android".
    Routine Load(std::string fileName, Ref<Element> targetObject, Vec3 position, Vec3 scale, Vec3 rotation);
    Routine LoadFromAssetBundle(std::string url, Ref<Element> targetObject, Vec3 position, Vec3 scale, Vec3 rotation);
};

}  // namespace kelvo::viewing
