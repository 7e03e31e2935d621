#pragma once
// The client, headless, against the reference service on a loopback port: each test gets a
// fresh service with the demo data in its own temporary folder, and starts the client (any
// scene) with a data folder of its own and the in-memory credential store.
//
//   TEST_F(PagesFixture, SignIn) {
//       StartClient(2);
//       Line("type Canvas/Pages/Autorize/Login demo@kelvo.test");
//       ...
//       ASSERT_TRUE(RunUntil([&] { return AccountFileExists(); }));
//   }
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/kelvo-service/Server.h"
#include "apps/kelvo/ClientSetup.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "tests/pages/ServiceProxy.h"

namespace kelvo::test {

inline constexpr const char* demoLogin = "demo@kelvo.test";
inline constexpr const char* friendLogin = "friend@kelvo.test";
inline constexpr const char* blockedLogin = "blocked@kelvo.test";
inline constexpr const char* demoPassword = "kelvo-demo";

struct LogLine {
    std::string message;
    LogLevel level;
};

class PagesFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Called before the service starts; a test suite may change the settings here.
    virtual void ConfigureService(service::Settings& settings);

    // The service.
    service::Server& Service() { return *server; }
    const std::string& ServiceUrl() const { return server->ListenUrl(); }
    // Sets an account's balance in the service's database.
    void SetBalance(const std::string& login, long long balance);
    long long Balance(const std::string& login);
    // The account ID of a login, as the service's records give it.
    std::string AccountId(const std::string& login);
    // The target UID of the account's first unpaid marker ("" when none), and whether a marker is paid.
    std::string UnpaidMarkerUid(const std::string& login);
    bool MarkerPaid(const std::string& uid);
    // Gives an account `copies` more records like its first one in a table of the service's
    // ("markers", with a target UID of its own each, "operations" or "referral_payments").
    void CopyFirstRecord(const std::string& table, const std::string& login, int copies);
    // Posts an action to the service directly (not through the client), with the session of the
    // last WriteSignedIn: its answer text.
    std::string Post(const std::vector<std::pair<std::string, std::string>>& fields);
    // Signs in through the service and writes the account file and the session cookie as a
    // sign-in through the client does.
    void WriteSignedIn(const std::string& login, const std::string& password = demoPassword);
    // Stops the service: later requests fail with a transport error.
    void StopService();
    // Puts a proxy between the client and the service (before StartClient): a test can then
    // give single actions answers of its own and count what the client sent.
    ServiceProxy& UseProxy();

    // The client: starts it at a build index, or fails the test. `camera` is what `kelvo --camera`
    // would give (empty: the default device).
    void StartClient(int scene, const std::string& camera = "");
    // Ends the client as closing it would; a later StartClient starts it again on the same data.
    void StopClient();
    Engine& GetEngine() { return client->Engine(); }
    bool ClientRunning() const { return client != nullptr; }
    // Runs one line of the automation script language; a failing line fails the test.
    bool Line(const std::string& line);
    // Runs one of the client's own scripts (apps/kelvo/scripts/NAME) line by line, each
    // occurrence of a placeholder replaced first; false, naming the line, at the first failure.
    bool RunScript(const std::string& name, const std::vector<std::pair<std::string, std::string>>& placeholders = {});
    // Taps the element's middle on the screen, as a finger would.
    bool TapCentre(const Element& element);
    // Whether the inner rectangle lies within the outer one's height (a row wholly in its list's
    // viewport).
    static bool WithinHeight(const ScreenRectangle& inner, const ScreenRectangle& outer);
    // Swipes the scroll view at `path` on to its last row (or back to its first) until it stops
    // there: from 100 points above its bottom to `farMargin` below its top, or the other way.
    void SwipeListToEnd(const std::string& path, bool towardsLast, int farMargin = 100);
    // What the script lines printed.
    std::string Printed() const { return printed.str(); }
    // The driver the script lines run on, for a suite that adds commands of its own.
    AutomationDriver& Driver() { return *driver; }
    // Runs frames (paced by a millisecond each) until the condition holds, at most maxFrames.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 20000);
    // Runs frames until `seconds` of game time have passed.
    void Advance(double seconds);
    // Runs frames until no scene load is pending and the new scene has started.
    void SettleScene();

    // An element of the active scene by path, or null.
    Element* Find(const std::string& path);
    // The text of the Text component on the element at path; "" when there is none.
    std::string TextAt(const std::string& path);
    bool ActiveAt(const std::string& path);
    // The first component of a type on the element at path; null when there is none.
    template <class T>
    T* Get(const std::string& path) {
        Element* e = Find(path);
        return e ? e->GetComponent<T>() : nullptr;
    }

    // The client's data folder and its account files.
    const std::filesystem::path& DataFolder() const { return dataFolder; }
    bool AccountFileExists() const;
    std::string AccountFileText() const;
    void WriteAccountFile(const std::string& text) const;

    // Log lines written since the test started (or since ClearLog).
    const std::vector<LogLine>& LogLines() const { return logLines; }
    std::size_t CountLog(const std::string& message, LogLevel level) const;
    std::size_t CountLogStartingWith(const std::string& prefix, LogLevel level) const;
    void ClearLog() { logLines.clear(); }

private:
    std::filesystem::path root, dataFolder, serviceData;
    std::unique_ptr<service::Server> server;
    std::unique_ptr<ServiceProxy> proxy;
    std::unique_ptr<Client> client;
    std::unique_ptr<AutomationDriver> driver;
    // Puts the session of the last WriteSignedIn into the client's jar for an origin.
    void KeepSession(const std::string& origin) const;
    std::string session;  // the Set-Cookie header of the last WriteSignedIn
    std::ostringstream printed;
    std::vector<LogLine> logLines;
    int logSubscription = 0;
};

}  // namespace kelvo::test
