/*
 * Small hand-written texts drive a Quill document from the read to its later stages, and the tests
 * check what it reports: line counts, the place of the connections header, status codes and parent
 * links. The read comes first; Pass then steps through the connection lines and hands matching
 * links to a callback, while GetGeometries and GetModels start stages whose ready flags are
 * polled. Documents share one import slot, so a test that needs another one must first let the
 * earlier one go. The outcome of a read also lands in the caller's FBXSetting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QuillTestText.h"
#include "fbx/stages/QuillGeometries.h"
#include "fbx/stages/QuillModel.h"
#include "fuzz/ParseForFuzzing.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;

namespace {

// Every line gets its own feed, so a text built from this ends in a feed and the reader counts one
// more, empty line after it.
std::string Lines(int count, const std::string& line = "\tfiller") {
    std::string text;
    for (int k = 0; k < count; ++k) text += line + "\n";
    return text;
}

}  // namespace

TEST(QuillRead, FindsTheConnectionsHeader) {
    // Header at index 1000 of 1300 lines (the last line is the empty text after the final feed).
    std::string text = Header() + Lines(998) + "Connections:  {\n" + Lines(298);
    Loaded doc(text);
    EXPECT_EQ(doc->GetListCount(), 1300);
    EXPECT_EQ(doc->GetConnectionsIndex(), 1000);
    EXPECT_EQ(doc->GetConnectionListCount(), 300);
    EXPECT_EQ(doc->GetSDK(), FBX::SDK2014);
}

// The four headers differ from the accepted one by a missing space, a trailing space, a leading
// space and a trailing carriage return. Each must give -1, the value for a text without
// connections.
TEST(QuillRead, HeaderMustMatchExactly) {
    for (const char* header : {"Connections: {", "Connections:  { ", " Connections:  {", "Connections:  {\r"}) {
        Loaded doc(Header() + header + "\n");
        EXPECT_EQ(doc->GetConnectionsIndex(), -1) << header;
    }
}

// The same text comes in by two routes. Given directly, its fourth line keeps the carriage return
// and so is no connections header; read from disk, the line ends are stripped and the header is
// found at index 3.
TEST(QuillRead, DownloadKeepsCarriageReturnsAFileDoesNot) {
    std::string text = "; FBX 7.4.0 project file\r\nObjects:  {\r\n}\r\nConnections:  {\r\n}\r\n";
    Loaded downloaded(text);
    EXPECT_EQ(downloaded->GetConnectionsIndex(), -1);
    // Releases the import slot; otherwise the document that reads from disk would be refused.
    downloaded.document.reset();

    auto folder = std::filesystem::temp_directory_path() / "quill_read_test";
    std::filesystem::create_directories(folder);
    // Binary mode keeps the carriage returns exactly as given on every platform. The temporary
    // stream closes at the end of this statement, so the file is complete before Load opens it.
    std::ofstream(folder / "crlf.fbx", std::ios::binary) << text;
    FBXSetting setting;
    setting.paths.runnningMethode = RunnningMethode::MainThread;
    setting.paths.urlModels = folder.string() + "/";
    setting.paths.filename = "crlf";
    Quill fromDisk(setting);
    fromDisk.Load();
    EXPECT_EQ(fromDisk.GetConnectionsIndex(), 3);
    EXPECT_EQ(fromDisk.Line(0), "; FBX 7.4.0 project file");
    // A good read leaves the status at Loading, since the later stages have not run. The document
    // writes it into this very object, which therefore has to outlive the document.
    EXPECT_EQ(setting.Status, FBXStatus::Loading);
    std::filesystem::remove_all(folder);
}

// A failed read must still end: IsRunning turns false, so a caller who waits on it is released,
// and the status tells the reason. Texts are checked for their content, then a path that does not
// exist.
TEST(QuillRead, FailuresEndTheReadWithAStatus) {
    struct Case {
        std::string text;
        FBXStatus status;
    } cases[] = {
        {"Kaydara FBX Binary  \x00\x1a", FBXStatus::BinaryNotSupported},
        {"; FBX", FBXStatus::FBXSDKNotSupported},
        {"", FBXStatus::FBXSDKNotSupported},  // one empty line
    };
    for (const auto& c : cases) {
        Loaded doc(c.text, RunnningMethode::AsyncThread);
        EXPECT_FALSE(doc->IsRunning());
        EXPECT_TRUE(doc->ReadFailed());
        EXPECT_EQ(doc.setting.Status, c.status);
    }
    FBXSetting setting;
    setting.paths.runnningMethode = RunnningMethode::MainThread;
    setting.paths.urlModels = "/nonexistent/folder/";
    Quill missing(setting);
    missing.Load();
    EXPECT_EQ(setting.Status, FBXStatus::FileNotFound);
    EXPECT_FALSE(missing.IsRunning());
}

// The refused document reads no lines and leaves the first one untouched. The third is accepted
// while the second still exists, so a refused document does not occupy the slot; only the first
// one's release matters.
TEST(QuillRead, SecondImportWaitsItsTurn) {
    Loaded first(Document7({}, Connect7("Model::A, Model::RootNode", "1", "0")));
    Loaded second(Document7({}));
    EXPECT_TRUE(second->IsRefused());
    EXPECT_EQ(second.setting.Status, FBXStatus::Wait);
    EXPECT_EQ(second->GetListCount(), 0);
    EXPECT_FALSE(first->IsRefused());
    EXPECT_GT(first->GetListCount(), 0);
    first.document.reset();
    Loaded third(Document7({}));
    EXPECT_FALSE(third->IsRefused());
}

TEST(QuillPass, ReadsNamesAndIdsOfConnections) {
    std::string connections = Connect7("Model::Cube, Model::RootNode", "11", "0") +
                              Connect7("Model::Slime_002:Body_high, Model::Slime_002:grp", "12", "13") +
                              Connect7("Geometry::, Model::Cube", "21", "11") +
                              "\t\n\t;Takes section\n" + Connect7("Model::Late, Model::RootNode", "31", "0");
    // Five entries follow each other: two model links, a geometry link, the Takes line and one
    // more model link, which stands there to show that nothing behind the Takes line is read.
    Loaded doc(Document7({}, connections));
    struct Seen {
        std::string child, parent, childId, parentId;
        bool root;
    };
    // Names and ids are copied into strings, so the checks below do not depend on a Connection
    // after its callback has returned.
    std::vector<Seen> models, geometries;
    std::vector<int> modelCodes, geometryCodes;
    // The bound keeps i + PassSkip() a valid line index, so the walk never starts an entry at the
    // very end of the text. Code 0 ends it earlier.
    for (int i = doc->PassFrom(); i < doc->GetListCount() - doc->PassSkip(); i += doc->PassSkip()) {
        int code = doc->Pass(i, ModelPass, [&](const Connection& c) {
            models.push_back({std::string(c.childName), std::string(c.parentName), std::string(c.childId),
                              std::string(c.parentId), c.parentIsRoot});
        });
        modelCodes.push_back(code);
        if (code == 0) break;
    }
    for (int i = doc->PassFrom(); i < doc->GetListCount() - doc->PassSkip(); i += doc->PassSkip()) {
        int code = doc->Pass(i, GeometryPass, [&](const Connection& c) {
            geometries.push_back({std::string(c.childName), std::string(c.parentName), std::string(c.childId),
                                  std::string(c.parentId), c.parentIsRoot});
        });
        geometryCodes.push_back(code);
        if (code == 0) break;
    }
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].child, "Cube");
    EXPECT_EQ(models[0].parent, "RootNode");
    EXPECT_TRUE(models[0].root);
    EXPECT_EQ(models[0].childId, "11");
    // Only the "Model::" prefix is cut off; the single colon of a namespace belongs to the name.
    EXPECT_EQ(models[1].child, "Slime_002:Body_high");
    EXPECT_EQ(models[1].parent, "Slime_002:grp");
    EXPECT_FALSE(models[1].root);
    // The geometry entry gives 1 here although the callback is not run for it, so the code alone
    // does not tell whether a link was reported. The Takes line gives 0.
    EXPECT_EQ(modelCodes, (std::vector<int>{1, 1, 1, 0}));
    ASSERT_EQ(geometries.size(), 1u);
    EXPECT_EQ(geometries[0].childId, "21");
    EXPECT_EQ(geometries[0].parent, "Cube");
    EXPECT_EQ(geometryCodes, (std::vector<int>{2, 2, 1, 0}));
}

// These links carry names in place of ids. The material link between the two model links is not
// reported, and it does not end the walk either, as the wheel behind it is still seen.
TEST(QuillPass, Version61ReadsConnectLines) {
    std::string text = Header("6.1.0") + "Objects:  {\n}\nConnections:  {\n" +
                       "\tConnect: \"OO\", \"Model::Cube\", \"Model::Scene\"\n"
                       "\tConnect: \"OO\", \"Material::mat\", \"Model::Cube\"\n"
                       "\tConnect: \"OO\", \"Model::ns:Wheel\", \"Model::Cube\"\n}\n";
    Loaded doc(text);
    std::vector<std::pair<std::string, std::string>> seen;
    std::vector<bool> roots;
    for (int i = doc->PassFrom(); i < doc->GetListCount() - doc->PassSkip(); i += doc->PassSkip()) {
        if (doc->Pass(i, ModelPass, [&](const Connection& c) {
                seen.emplace_back(c.childName, c.parentName);
                roots.push_back(c.parentIsRoot);
            }) == 0)
            break;
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{"Cube", std::string(doc->RootName())}));
    // The root's name stays the raw field, with its leading space and quotes, whereas other names
    // are stripped. Code that looks for children of the root has to compare with RootName(), not
    // with "Scene".
    EXPECT_EQ(doc->RootName(), " \"Model::Scene\"");
    EXPECT_TRUE(roots[0]);
    EXPECT_EQ(seen[1], (std::pair<std::string, std::string>{"ns:Wheel", "Cube"}));
}

// A link to one of a model's properties (an aim target: "LookAtProperty") names no parent; only
// object-to-object links between models do, in both versions.
TEST(QuillPass, OnlyObjectLinksMakeParents) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> parents;
    };
    // In the first text Cube has a root link and a property link to Spot. Were the second one
    // counted, Cube would appear twice, the last time under Spot. The 6.1 text does the same with
    // Camera.
    const Case cases[] = {
        {Document7({}, Connect7("Model::Cube, Model::RootNode", "11", "0") +
                           Connect7("Model::Spot, Model::RootNode", "12", "0") +
                           "\t\n\t;Model::Cube, Model::Spot\n\tC: \"OP\",11,12, \"LookAtProperty\"\n" +
                           Connect7("Model::Target, Model::Camera", "13", "14")),
         {{"Cube", "RootNode"}, {"Spot", "RootNode"}, {"Target", "Camera"}}},
        {Header("6.1.0") + "Objects:  {\n}\nConnections:  {\n" +
             "\tConnect: \"OO\", \"Model::Cube\", \"Model::Scene\"\n"
             "\tConnect: \"OP\", \"Model::Cube\", \"Model::Camera\", \"LookAtProperty\"\n"
             "\tConnect: \"OO\", \"Model::Camera\", \"Model::Scene\"\n}\n",
         {{"Cube", " \"Model::Scene\""}, {"Camera", " \"Model::Scene\""}}},
    };
    for (const Case& c : cases) {
        Loaded doc(c.text);
        std::vector<std::pair<std::string, std::string>> parents;
        for (int i = doc->PassFrom(); i < doc->GetListCount() - doc->PassSkip(); i += doc->PassSkip())
            if (doc->Pass(i, ModelPass, [&](const Connection& link) { parents.emplace_back(link.childName, link.parentName); }) == 0)
                break;
        EXPECT_EQ(parents, c.parents) << c.text;
    }
}

TEST(QuillDocument, FindLinesAndRootlessClear) {
    Loaded doc(Document7("\tModel: 1, \"Model::A\", \"Null\" {\n\t}\n\tModel: 2, \"Model::B\", \"Mesh\" {\n\t}\n"));
    // Two header lines and the Objects line come first, so the models stand at 3 and 5. Searching
    // from 4 skips the first. Lines are stored without their feed, so a feed is found nowhere.
    EXPECT_EQ(doc->FindLines("\"Model::"), (std::vector<int>{3, 5}));
    EXPECT_EQ(doc->FindLines("\"Model::", 4), (std::vector<int>{5}));
    EXPECT_TRUE(doc->FindLines("\n").empty());
    EXPECT_EQ(doc->GetRoot(), nullptr);
    // Without a root there is nothing to clear: the call returns false and reports FileEmpty.
    EXPECT_FALSE(doc->Clear());
    EXPECT_EQ(doc.setting.Status, FBXStatus::FileEmpty);
}

// The texts break off inside arrays, names and blocks, or hold indices that point beyond their
// vertices. No particular result is expected, only that nothing throws and that each stage still
// reports itself ready.
TEST(QuillDocument, MalformedTextsEndEveryStage) {
    const std::string texts[] = {
        "",
        "; FBX 7.4.0 project file",
        Header() + "\tGeometry: 1, \"Geometry::\", \"Mesh\" {\n\t\tVertices: *3 {\n\t\t\ta: 1,x,",
        Header() + "\tModel: \"Model::\n\tModel: 5, \"Model::A\n" + Lines(3, "P: \"Lcl Translation\",,,"),
        Header() + Geometry7("1", "1,2,3", "0,-1,5,-7,0,1,2,3,4,5,-9") + Geometry7("1", "", "0,1,-3"),
        Header("6.1.0") + "Objects:  {\n\tModel: \"Model::M\", \"Mesh\" {\n\t\tVertices: 1,2\n\t\tPolygonVertexIndex: 0,0,-1\n",
        Header() + "Connections:  {\n\t;Model::, Model::\n",
        // Found by fuzzing: a ten-digit material number asked for a sub-mesh below every number.
        Header() + Geometry7("1", "0,0,0,1,0,0,0,1,0", "0,1,-3", MaterialLayer("0930790000")),
    };
    for (const auto& text : texts) {
        EXPECT_NO_THROW(ParseForFuzzing(text));
        Loaded doc(text, RunnningMethode::AsyncThread, 4);
        // A text that failed to read has no lines for the stages to work on; the empty text is one
        // such case.
        if (doc->ReadFailed()) continue;
        doc->GetGeometries();
        doc->GetModels();
        // Both stages are started before either is awaited. The wait has a limit, so a stage that
        // never finishes fails the test with its text rather than hanging the run.
        EXPECT_TRUE(WaitWithin([&] { return doc->IsGeometriesReady() && doc->IsLclTransformReady(); })) << text;
    }
}
