// gltf_engine_pictures JOBS.json: the engine's half of the glTF picture comparison. Imports each
// FBX file as `quill import` does and draws what it built with the window's scene renderer,
// unlit, from the camera the job gives (in the engine's space), into a square PNG whose pixels
// are transparent where nothing is drawn. One GL context serves every job.
//
// JOBS.json: [{ "fbx": FILE, "png": FILE, "size": PIXELS, "eye": [x, y, z], "target": [x, y, z],
//               "fieldOfView": DEGREES, "near": N, "far": F }, ...]
// Exit status: 0 when every picture was written, 1 when one was not, 2 for bad usage or jobs, or
// without an OpenGL 3.3 context.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/quill/QuillCommand.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/RenderTexture.h"
#include "platform/os/Files.h"
#include "platform/render/Camera.h"
#include "platform/window/FontLibrary.h"
#include "platform/window/GlInterfacePass.h"
#include "platform/window/GlSceneRenderer.h"
#include "platform/window/GlTextures.h"

namespace {

// A hidden window holding an OpenGL 3.3 core context, current while it lives.
class GlContext {
public:
    bool Open(std::string& error) {
        // Without an X display SDL falls back to drivers that may take over the console.
        if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
            error = "no X display; run under xvfb-run";
            return false;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, "no display");
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("gltf_engine_pictures", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return Fail(error, "cannot open a window");
        context = SDL_GL_CreateContext(window);
        if (!context) return Fail(error, "no OpenGL 3.3 core context");
        if (epoxy_gl_version() < 33) {
            error = "OpenGL 3.3 is needed";
            return false;
        }
        return true;
    }
    ~GlContext() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    static bool Fail(std::string& error, const std::string& what) {
        error = what + " (" + SDL_GetError() + ")";
        return false;
    }
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

struct Job {
    std::string fbx, png;
    int size = 0;
    kelvo::Vec3 eye, target;
    float fieldOfView = 0, nearPlane = 0, farPlane = 0;
};

kelvo::Vec3 ToVec3(const nlohmann::json& v) { return {v.at(0).get<float>(), v.at(1).get<float>(), v.at(2).get<float>()}; }

// Null with `error` set for a job that lacks a field or has a picture size out of range.
std::optional<Job> ReadJob(const nlohmann::json& entry, std::string& error) {
    try {
        Job job{entry.at("fbx").get<std::string>(), entry.at("png").get<std::string>(), entry.at("size").get<int>(),
                ToVec3(entry.at("eye")), ToVec3(entry.at("target")), entry.at("fieldOfView").get<float>(),
                entry.at("near").get<float>(), entry.at("far").get<float>()};
        if (job.size < 1 || job.size > 4096) {
            error = "a picture size out of 1..4096";
            return std::nullopt;
        }
        return job;
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

// The import's scene seen by the job's camera; the imported cameras are turned off.
kelvo::Picture Draw(kelvo::GlSceneRenderer& renderer, kelvo::Engine& engine, const Job& job) {
    engine.ActiveScene().ForEachElement([](kelvo::Element& e) {
        if (auto* camera = e.GetComponent<kelvo::Camera>()) camera->SetEnabled(false);
    });
    kelvo::Element& holder = engine.ActiveScene().CreateRoot("Picture camera");
    holder.SetPosition(job.eye);
    auto& camera = holder.AddComponent<kelvo::Camera>();
    camera.fieldOfView = job.fieldOfView;
    camera.nearClipPlane = job.nearPlane;
    camera.farClipPlane = job.farPlane;
    camera.LookAt(job.target);
    // A new target is transparent; clearing only depth keeps it so where nothing is drawn.
    auto target = std::make_shared<kelvo::RenderTexture>(job.size, job.size, 24);
    target->readBackRequested = true;
    camera.clearFlags = kelvo::CameraClearFlags::Depth;
    camera.targetTexture = target;
    renderer.Prepare(engine);
    renderer.Draw(job.size, job.size);
    kelvo::Picture picture(job.size, job.size);
    if (target->readBackRequested || target->pixels.size() != picture.Bytes().size()) return {};
    std::copy(target->pixels.begin(), target->pixels.end(), picture.Bytes().begin());
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: gltf_engine_pictures JOBS.json\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << usage;
        return 0;
    }
    if (argc != 2) {
        std::cerr << usage;
        return 2;
    }
    const auto text = kelvo::Files::ReadText(argv[1]);
    const nlohmann::json jobs = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!jobs.is_array()) {
        std::cerr << "gltf_engine_pictures: " << argv[1] << " is not a JSON list of jobs\n";
        return 2;
    }
    std::vector<Job> list;
    std::string error;
    for (const auto& entry : jobs) {
        std::optional<Job> job = ReadJob(entry, error);
        if (!job) {
            std::cerr << "gltf_engine_pictures: a job in " << argv[1] << " is not usable: " << error << "\n";
            return 2;
        }
        list.push_back(std::move(*job));
    }
    GlContext context;
    if (!context.Open(error)) {
        std::cerr << "gltf_engine_pictures: " << error << "\n";
        return 2;
    }
    kelvo::GlTextures textures;
    kelvo::FontLibrary fonts;
    kelvo::GlInterfacePass interfacePass;
    kelvo::GlSceneRenderer renderer(textures, fonts, interfacePass);
    renderer.SetUnlit(true);
    int failures = 0;
    for (const Job& job : list) {
        Brenn::Quill::ImportOptions options;
        options.path = job.fbx;
        bool written = false;
        options.afterImport = [&](Brenn::Quill::QuillImport&, std::ostream&) {
            const kelvo::Picture picture = Draw(renderer, *kelvo::Engine::Current(), job);
            written = !picture.Empty() && kelvo::Files::WriteAtomic(job.png, kelvo::EncodePng(picture));
            return 0;
        };
        std::ostringstream report;
        const int status = Brenn::Quill::RunImport(options, report);
        textures.Collect();
        if (status != 0 || !written) {
            std::cerr << job.fbx << ": " << (status != 0 ? "the import failed" : "the picture was not written to " + job.png)
                      << "\n" << report.str();
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
