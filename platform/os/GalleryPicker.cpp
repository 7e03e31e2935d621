#include "platform/os/GalleryPicker.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/os/Gallery.h"
#include "platform/os/ScriptedAnswers.h"

namespace kelvo {
namespace {

// The pick waiting for its chooser. It is open until answered, or until whatever holds its
// answer (a worker's frame pump, an in-app page) is gone with its engine.
struct OpenPick {
    GalleryRequest::Kind kind;
    GalleryPicker::PathAnswer answer;
    bool answered = false;
};

struct PickerState {
    std::mutex mutex;
    std::vector<GalleryRequest> requests;
    GalleryPicker::Chooser chooser;
    std::weak_ptr<OpenPick> open;
};

PickerState& State() {
    static PickerState s;
    return s;
}

// What the caller receives for a chooser's answer.
std::optional<std::string> Delivered(GalleryRequest::Kind kind, const std::optional<std::string>& answer) {
    if (!answer || answer->empty() || *answer == "cancel") return std::nullopt;
    if (kind == GalleryRequest::Kind::Video) return answer;
    // Pictures are turned and rewritten where they are: only ever a private copy of them.
    const auto copy = Gallery::WorkingCopy(*answer);
    if (!copy) return std::nullopt;
    return copy->string();
}

void Pick(GalleryRequest request, GalleryPicker::PathAnswer answer) {
    auto& s = State();
    if (GalleryPicker::IsPicking()) {
        Log::Warning("Gallery: a pick is open; \"" + ToValidUtf8(request.title) + "\" is refused");
        return answer(std::nullopt);
    }
    GalleryPicker::Chooser chooser;
    {
        std::lock_guard lock(s.mutex);
        s.requests.push_back(request);
        chooser = s.chooser;
    }
    if (auto scripted = ScriptedAnswers::Take("gallery")) return answer(Delivered(request.kind, scripted));
    if (!chooser) return answer(std::nullopt);
    auto open = std::make_shared<OpenPick>(OpenPick{request.kind, std::move(answer)});
    s.open = open;
    chooser(request, [open](std::optional<std::string> path) {
        if (std::exchange(open->answered, true)) return;
        open->answer(Delivered(open->kind, path));
    });
}

// The worker's outcome: nullopt when it found no chooser to ask, else the chooser's answer.
using Outcome = std::optional<std::optional<std::string>>;

// Asks the chooser `find` gives on a worker thread; the outcome reaches the frame thread through
// a frame pump of the current engine, so that an engine gone before the user answers takes the
// answer with it instead of being posted to.
GalleryPicker::Chooser AskOnWorker(std::function<GalleryPicker::BlockingChooser()> find,
                                   GalleryPicker::Chooser fallback) {
    return [find = std::move(find), fallback = std::move(fallback)](const GalleryRequest& request,
                                                                    GalleryPicker::PathAnswer answer) {
        Engine* engine = Engine::Current();
        if (!engine) {
            Log::Error("Gallery: no frame loop to answer \"" + ToValidUtf8(request.title) + "\" on");
            return answer(std::nullopt);
        }
        struct Waiting {
            std::future<Outcome> outcome;
            GalleryRequest request;
            GalleryPicker::PathAnswer answer;
            GalleryPicker::Chooser fallback;
            int pump = -1;
        };
        std::promise<Outcome> promise;
        auto waiting = std::make_shared<Waiting>(Waiting{promise.get_future(), request, std::move(answer), fallback});
        std::thread([find, request, promise = std::move(promise)]() mutable {
            const GalleryPicker::BlockingChooser chooser = find();
            promise.set_value(chooser ? Outcome(chooser(request)) : std::nullopt);
        }).detach();
        waiting->pump = engine->AddFramePump([engine, waiting] {
            auto& w = *waiting;
            if (!w.outcome.valid() || w.outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
            const Outcome result = w.outcome.get();
            // Removed after this frame's pumps, so that none of them is skipped.
            engine->Post([engine, id = w.pump] { engine->RemoveFramePump(id); });
            if (result) return w.answer(*result);
            if (w.fallback) return w.fallback(w.request, w.answer);
            w.answer(std::nullopt);
        });
    };
}

}  // namespace

void GalleryPicker::PickImage(const std::string& title, const std::string& contentType, PathAnswer answer) {
    Pick({GalleryRequest::Kind::Image, title, contentType}, std::move(answer));
}

void GalleryPicker::PickVideo(const std::string& title, const std::string& contentType, PathAnswer answer) {
    Pick({GalleryRequest::Kind::Video, title, contentType}, std::move(answer));
}

bool GalleryPicker::IsPicking() {
    const auto open = State().open.lock();
    return open && !open->answered;
}

const std::vector<GalleryRequest>& GalleryPicker::Requests() { return State().requests; }

void GalleryPicker::ClearRequests() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.requests.clear();
}

void GalleryPicker::SetChooser(Chooser chooser) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.chooser = std::move(chooser);
}

GalleryPicker::Chooser GalleryPicker::OnWorker(BlockingChooser chooser) {
    return AskOnWorker([chooser = std::move(chooser)] { return chooser; }, nullptr);
}

GalleryPicker::Chooser GalleryPicker::DesktopChooser(Chooser fallback) {
    struct Found {
        std::once_flag looked;
        BlockingChooser chooser;
    };
    auto found = std::make_shared<Found>();
    return AskOnWorker(
        [found] {
            std::call_once(found->looked, [&found] {
                BlockingChooser portal = PortalChooser();
                found->chooser = portal ? portal : ZenityChooser();
            });
            return found->chooser;
        },
        std::move(fallback));
}

}  // namespace kelvo
