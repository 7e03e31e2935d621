#pragma once
// The service client: one method per action, each building the action's form in the service's
// field order and posting it to the endpoint (base address + "/api/api.php"). A routine awaits
// the call and gets the whole answer; a failed transfer (an error status or no answer) has then
// already written the one failure line to the log.
//
//   Routine KelvoAkkaunt::GetBalans(std::string id, Ref<Text> target) {
//       auto answer = co_await Service().UserBalans(id);
//       if (!answer) co_return;
//       if (target) target->text = answer.Text() + " Р";
//   }
//
// Uploads report their progress every frame while they wait:
//   auto answer = co_await Service().AddTarget(meta, photo, video).OnProgress([this](float p) {
//       if (sliderAdd) sliderAdd->value = p;
//   });
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "account/Config.h"
#include "account/Records.h"
#include "platform/core/Routine.h"
#include "platform/net/HttpClient.h"

namespace kelvo::account {

// Writes "Error on sending the score: " + the transport's error text at error level.
void LogSendFailure(std::string_view error);

// The whole answer of one action.
class Answer {
public:
    explicit Answer(std::shared_ptr<const HttpRequest> request) : request(std::move(request)) {}

    // The transfer completed with a status below 400.
    explicit operator bool() const { return request->Succeeded(); }
    // The body exactly as received (UTF-8; a leading byte-order mark stays).
    const std::string& Text() const { return request->Text(); }
    std::span<const std::uint8_t> Bytes() const { return request->Bytes(); }
    // The transport's error text; empty on success.
    const std::string& Error() const { return request->Error(); }

private:
    std::shared_ptr<const HttpRequest> request;
};

// A posted action, awaited from a routine. The routine resumes on the first frame on which the
// answer is complete; there is no time limit.
class [[nodiscard]] Call {
public:
    explicit Call(std::shared_ptr<HttpRequest> request) : request(std::move(request)) {}

    // Called every frame while waiting with the upload progress, 0 to 1.
    Call&& OnProgress(std::function<void(float)> report) && {
        progress = std::move(report);
        return std::move(*this);
    }

    bool await_ready() const { return request->IsDone(); }
    void await_suspend(Routine::Handle routine);
    // Logs the failure line when the transfer failed.
    Answer await_resume() const;

private:
    std::shared_ptr<HttpRequest> request;
    std::function<void(float)> progress;
};

class ServiceClient {
public:
    // The configuration must pass CheckConfig (std::invalid_argument otherwise).
    explicit ServiceClient(KelvoConfig config, HttpClient& http);

    const KelvoConfig& Config() const { return config; }
    // The base address followed by "/api/api.php".
    const std::string& Endpoint() const { return endpoint; }

    Call UserLogin(std::string_view login, std::string_view password);
    // "login" and "mail" both carry the e-mail address.
    Call UserRegistration(std::string_view name, std::string_view lastName, std::string_view email,
                          std::string_view password);
    Call UserPereLogin(std::string_view userId);
    Call UserBalans(std::string_view userId);
    Call UserSetBalans(std::string_view userId);
    // The photograph goes as "file2" ("img.jpg", "image/jpg").
    Call EditProfile(std::string_view userId, std::string_view fam, std::string_view name, std::string_view otch,
                     std::string_view phone, std::string_view mail, std::vector<std::uint8_t> photoJpeg);
    Call GetReal(std::string_view userId);
    Call ListOperation(std::string_view userId);
    Call RefListOperation(std::string_view userId);
    Call RefLink(std::string_view userId);
    // markerId: ArRes.id.
    Call GetUID(std::string_view userId, std::string_view markerId);
    Call PayTargets(std::string_view targetUid, std::string_view userId);
    // markerIds: one marker ID, or several joined by ",".
    Call DeleteTargets(std::string_view userId, std::string_view markerIds);
    // The photograph goes as "file2" ("img.jpg", "image/jpg"), the video as "file1" ("vid.mp4",
    // "video/mp4").
    Call AddTarget(const Meta& meta, std::vector<std::uint8_t> photoJpeg, std::vector<std::uint8_t> videoMp4);
    Call AddTargetAndPay(const Meta& meta, std::vector<std::uint8_t> photoJpeg, std::vector<std::uint8_t> videoMp4);
    // The same, the two files read from disk while they are sent.
    Call AddTarget(const Meta& meta, const std::filesystem::path& photo, const std::filesystem::path& video);
    Call AddTargetAndPay(const Meta& meta, const std::filesystem::path& photo, const std::filesystem::path& video);
    Call Enable();
    Call SendMail(std::string_view mailto, std::string_view caption, std::string_view message);
    Call SendMailDirector(std::string_view name, std::string_view email, std::string_view message);
    Call GetUser(std::string_view userId);

    // The web top-up page: the endpoint with "?api=api&public_key=…&user_id=…&pay=…&summ=…&uid=…",
    // each value percent-encoded (letters, digits, "-._~" and "!" stay as they are).
    std::string TopUpLink(std::string_view userId, std::string_view pay, std::string_view summ,
                          std::string_view targetUid) const;

private:
    Call Send(Form form);

    KelvoConfig config;
    std::string endpoint;
    HttpClient& http;
};

// The client in use: by default one for the default configuration on the process's HTTP client.
ServiceClient& Service();
// Start-up: use this configuration (checked, std::invalid_argument otherwise).
void UseService(const KelvoConfig& config);

}  // namespace kelvo::account
