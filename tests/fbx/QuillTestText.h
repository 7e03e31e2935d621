#pragma once
// Small FBX texts for the parsing tests.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fbx/stages/Quill.h"

namespace Brenn::Quill::Testing {

// Waits until the condition holds or `seconds` of wall time have passed, sleeping briefly between
// looks so that the workers get to run; true when it held.
[[nodiscard]] inline bool WaitWithin(const std::function<bool()>& condition, double seconds = 20) {
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!condition()) {
        if (Clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline std::string Header(const char* version = "7.4.0") {
    return std::string("; FBX ") + version + " project file\n; ----\n";
}

// A version 7 mesh geometry object with the given array texts and extra layer lines.
inline std::string Geometry7(const std::string& id, const std::string& vertices, const std::string& indices,
                             const std::string& layers = {}) {
    std::string text = "\tGeometry: " + id + ", \"Geometry::\", \"Mesh\" {\n";
    if (!vertices.empty()) text += "\t\tVertices: *0 {\n\t\t\ta: " + vertices + "\n\t\t} \n";
    text += "\t\tPolygonVertexIndex: *0 {\n\t\t\ta: " + indices + "\n\t\t} \n";
    text += layers;
    text += "\t\tLayer: 0 {\n\t\t}\n\t}\n";
    return text;
}

inline std::string NormalLayer(const std::string& mapping, const std::string& normals) {
    return "\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"" + mapping +
           "\"\n\t\t\tNormals: *0 {\n\t\t\t\ta: " + normals + "\n\t\t\t} \n\t\t}\n";
}

// A UV layer; an empty `uvIndex` writes no index array.
inline std::string UVLayer(const std::string& uvs, const std::string& uvIndex,
                           const std::string& mapping = "ByPolygonVertex") {
    std::string text = "\t\tLayerElementUV: 0 {\n\t\t\tMappingInformationType: \"" + mapping +
                       "\"\n\t\t\tUV: *0 {\n\t\t\t\ta: " + uvs + "\n\t\t\t} \n";
    if (!uvIndex.empty()) text += "\t\t\tUVIndex: *0 {\n\t\t\t\ta: " + uvIndex + "\n\t\t\t} \n";
    return text + "\t\t}\n";
}

inline std::string MaterialLayer(const std::string& materials) {
    return "\t\tLayerElementMaterial: 0 {\n\t\t\tMaterials: *0 {\n\t\t\t\ta: " + materials + "\n\t\t\t} \n\t\t}\n";
}

inline std::string Document7(const std::string& objects, const std::string& connections = {}) {
    return Header() + "Objects:  {\n" + objects + "}\nConnections:  {\n" + connections + "}\n";
}

// One connection period: the blank line, the comment line and the connection line.
inline std::string Connect7(const std::string& comment, const std::string& child, const std::string& parent) {
    return "\t\n\t;" + comment + "\n\tC: \"OO\"," + child + "," + parent + "\n";
}

// A document read synchronously from a text, with its own setting.
struct Loaded {
    FBXSetting setting;
    std::unique_ptr<Quill> document;

    explicit Loaded(std::string text, RunnningMethode method = RunnningMethode::MainThread, int maxThreads = 2) {
        setting.paths.runnningMethode = method;
        setting.paths.maxThreads = maxThreads;
        document = std::make_unique<Quill>(std::move(text), setting);
        document->Load();
        if (!WaitWithin([this] { return !document->IsRunning(); })) ADD_FAILURE() << "the document is still being read";
    }
    Quill& operator*() { return *document; }
    Quill* operator->() { return document.get(); }
};

}  // namespace Brenn::Quill::Testing
