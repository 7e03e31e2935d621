#pragma once
// The authoring page's controller: the marker photograph and video from the gallery or the
// camera, the video's preview, the photograph's turns, and the upload of both with the marker's
// description, saved only or saved and paid from the balance.
#include <string>
#include <vector>

#include "account/Records.h"
#include "platform/core/Component.h"
#include "platform/core/Element.h"
#include "platform/core/Ref.h"

namespace kelvo {

class Main : public Component {
public:
    Ref<Element> image;  // the photograph's preview (a RawImage)
    Ref<Element> video;  // the overlay: RawImage, VideoPlayer, videoScale, DragAndDrop
    Ref<Element> _object;  // holds the sample model
    Ref<Element> joystic1, joystic2;
    Ref<Element> panelImage, panelVideo;
    Ref<Element> panelPod1, panelPod2;
    Ref<Element> buttonImg, buttonVideo;
    Ref<Element> loadPanel;  // its third child is shown after a successful save
    Ref<Element> succsessText;
    Ref<Element> sliderAdd;
    std::vector<Ref<Element>> bs;  // shown once a photograph is set
    Ref<Element> loadedObject;
    std::string imgUrl;
    float rotAll = 0;
    int i = 1;

    void GetPanel(std::string p);
    void SetImage();
    void RecordImage();
    void SetVideo();
    void RecordVideo();
    void AddTarget();
    void AddTargetAndPay();
    void Play();
    void FileSelected(std::string url);
    // Pickers that deliver a picture with its path: the path is shown.
    void ImagePicked(std::string path);
    void CameraShotComplete(std::string path);
    // Places the sample model (assets/models/sample.obj) instead of the video.
    void setObject();

    // The waiting routines, started on this controller.
    Routine Rotate();
    Routine LoadTexture2(std::string path);
    Routine LoadTexture(std::string url);
    Routine mig(Ref<Element> button);
    Routine videoPrepare(std::string path, int rotation);

protected:
    void Start() override;

private:
    enum class Upload { Save, SaveAndPay };
    void ShowPhotograph(const std::string& path, bool saveToAlbum);
    void PrepareVideoFile(const std::string& path, bool saveToAlbum);
    void Save(Upload kind);
    account::Meta FillMeta(const std::string& userId, Upload kind) const;
    Routine AddTargetIE(account::Meta meta, Upload kind);
    void ShowMessage(const std::string& message);
    void ShowSuccess();
    void ShowProblem(const Ref<Element>& hint, const std::string& message);
};

}  // namespace kelvo
