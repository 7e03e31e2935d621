/*
 * Turns account actions into form posts and hands back awaitable calls. An action method only
 * fills a Form and passes it to Send, which posts it to the one endpoint; the returned Call then
 * polls the request from the routine's frame loop and yields an Answer sharing that request.
 * TopUpLink is the exception: it builds an address and sends nothing. The client itself lives in a
 * single slot that Service fills on first use and UseService replaces, so the configuration should
 * be chosen before anyone keeps a reference to the client.
 */
#include "account/Service.h"

#include <filesystem>
#include <stdexcept>

#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/net/PercentEncoding.h"

namespace kelvo::account {
namespace {

// Makes an owned copy, so a form field does not depend on how long the caller's view stays valid.
std::string Str(std::string_view s) { return std::string(s); }

// The top-up link's values keep "!" (part of the public key) as it is.
std::string QueryValue(std::string_view value) { return PercentEncode(value, "!"); }

// A function-local static is built on first use, so the slot exists even when another static's
// initialiser asks for it.
std::unique_ptr<ServiceClient>& ServiceSlot() {
    static std::unique_ptr<ServiceClient> client;
    return client;
}

}  // namespace

void LogSendFailure(std::string_view error) { Log::Error("Error on sending the score: " + Str(error)); }

// Reached only when await_ready found the request unfinished; a request already done reports no
// progress. The condition captures its own copies of the request pointer and the callback, so it
// does not refer back to this Call.
void Call::await_suspend(Routine::Handle routine) {
    WaitUntil wait([request = request, progress = progress] {
        // Progress goes out before the completion test, so the frame that ends the wait still
        // reports its last value.
        if (progress) progress(request->UploadProgress());
        return request->IsDone();
    });
    wait.await_suspend(routine);
}

// The log line is written here, once per await, and the failed request is still wrapped: the
// caller has to test the Answer before using its text.
Answer Call::await_resume() const {
    if (!request->Succeeded()) LogSendFailure(request->Error());
    return Answer(request);
}

// The parameter hides the member and has been moved from by the time endpoint is built, hence
// this->config. It also relies on config being declared before endpoint in the class, as members
// are initialised in declaration order.
ServiceClient::ServiceClient(KelvoConfig config, HttpClient& http)
    : config(std::move(config)), endpoint(this->config.serviceBase + "/api/api.php"), http(http) {
    // An empty problem text means the configuration is accepted. Throwing here means no client
    // exists with a rejected one.
    if (auto problem = CheckConfig(this->config); !problem.empty()) throw std::invalid_argument(problem);
}

// The answer's size limit is taken from the configuration at the moment of posting.
Call ServiceClient::Send(Form form) { return Call(http.Post(endpoint, std::move(form), MaxAnswerBytes(config))); }

Call ServiceClient::UserLogin(std::string_view login, std::string_view password) {
    return Send({{"login", Str(login)}, {"password", Str(password)}, {"api", "userLogin"}});
}

Call ServiceClient::UserRegistration(std::string_view name, std::string_view lastName, std::string_view email,
                                     std::string_view password) {
    return Send({{"name", Str(name)},
                 {"lastName", Str(lastName)},
                 {"login", Str(email)},
                 {"mail", Str(email)},
                 {"password", Str(password)},
                 {"api", "userRegistration"}});
}

Call ServiceClient::UserPereLogin(std::string_view userId) {
    return Send({{"user_id", Str(userId)}, {"api", "userPereLogin"}});
}

Call ServiceClient::UserBalans(std::string_view userId) {
    return Send({{"user_id", Str(userId)}, {"api", "userBalans"}});
}

Call ServiceClient::UserSetBalans(std::string_view userId) {
    return Send({{"user_id", Str(userId)}, {"api", "userSetBalans"}});
}

Call ServiceClient::EditProfile(std::string_view userId, std::string_view fam, std::string_view name,
                                std::string_view otch, std::string_view phone, std::string_view mail,
                                std::vector<std::uint8_t> photoJpeg) {
    Form form{{"api", "editProfile"}, {"user_id", Str(userId)}, {"fam", Str(fam)}, {"name", Str(name)},
              {"otch", Str(otch)},    {"phone", Str(phone)},    {"mail", Str(mail)}};
    // The part is added even when photoJpeg is empty; the service's EditProfile treats empty
    // content as no new photograph.
    form.AddBinaryData("file2", std::move(photoJpeg), "img.jpg", "image/jpg");
    return Send(std::move(form));
}

// A list comes back with a leading byte-order mark, but an empty one is exactly "[]", two bytes.
// Answer::Text keeps the mark, so the two are told apart by length.
Call ServiceClient::GetReal(std::string_view userId) { return Send({{"user_id", Str(userId)}, {"api", "getReal"}}); }

Call ServiceClient::ListOperation(std::string_view userId) {
    return Send({{"user_id", Str(userId)}, {"api", "listOperation"}});
}

Call ServiceClient::RefListOperation(std::string_view userId) {
    return Send({{"user_id", Str(userId)}, {"api", "refListOperation"}});
}

Call ServiceClient::RefLink(std::string_view userId) { return Send({{"user_id", Str(userId)}, {"api", "reflink"}}); }

Call ServiceClient::GetUID(std::string_view userId, std::string_view markerId) {
    return Send({{"user_id", Str(userId)}, {"tid", Str(markerId)}, {"api", "GetUID"}});
}

// Here "tid" carries the marker's UID, the text that GetUID returns, whereas GetUID and
// DeleteTargets put marker IDs in the same field.
Call ServiceClient::PayTargets(std::string_view targetUid, std::string_view userId) {
    return Send({{"api", "PayTargets"}, {"tid", Str(targetUid)}, {"user_id", Str(userId)}});
}

Call ServiceClient::DeleteTargets(std::string_view userId, std::string_view markerIds) {
    return Send({{"user_id", Str(userId)}, {"api", "DeleteTargets"}, {"tid", Str(markerIds)}});
}

namespace {

// The two file parts of a marker, in the order they are sent.
struct MarkerPart {
    const char* name;
    const char* fileName;
    const char* contentType;
};
constexpr MarkerPart photoPart{"file2", "img.jpg", "image/jpg"};
constexpr MarkerPart videoPart{"file1", "vid.mp4", "video/mp4"};

void AddPart(Form& form, const MarkerPart& part, std::vector<std::uint8_t> bytes) {
    form.AddBinaryData(part.name, std::move(bytes), part.fileName, part.contentType);
}

// Takes the path overload of the upload: the file is read while it is being sent, so it must stay
// in place until the call has finished.
void AddPart(Form& form, const MarkerPart& part, const std::filesystem::path& file) {
    form.AddFile(part.name, file, part.fileName, part.contentType);
}

// Content is deduced from both arguments, so photograph and video must both be bytes or both be
// paths; AddPart's overload then picks how they are attached. Byte vectors are moved all the way
// into the form, which avoids copying a whole video.
template <class Content>
Form MarkerForm(std::string_view api, const Meta& meta, Content photo, Content video) {
    Form form{{"meta", ToJson(meta)}, {"api", std::string(api)}};
    AddPart(form, photoPart, std::move(photo));
    AddPart(form, videoPart, std::move(video));
    return form;
}

}  // namespace

Call ServiceClient::AddTarget(const Meta& meta, std::vector<std::uint8_t> photoJpeg,
                              std::vector<std::uint8_t> videoMp4) {
    return Send(MarkerForm("addTarget", meta, std::move(photoJpeg), std::move(videoMp4)));
}

Call ServiceClient::AddTargetAndPay(const Meta& meta, std::vector<std::uint8_t> photoJpeg,
                                    std::vector<std::uint8_t> videoMp4) {
    return Send(MarkerForm("addTargetAndPay", meta, std::move(photoJpeg), std::move(videoMp4)));
}

Call ServiceClient::AddTarget(const Meta& meta, const std::filesystem::path& photo, const std::filesystem::path& video) {
    return Send(MarkerForm("addTarget", meta, photo, video));
}

Call ServiceClient::AddTargetAndPay(const Meta& meta, const std::filesystem::path& photo,
                                    const std::filesystem::path& video) {
    return Send(MarkerForm("addTargetAndPay", meta, photo, video));
}

Call ServiceClient::Enable() { return Send({{"api", "enable"}}); }

Call ServiceClient::SendMail(std::string_view mailto, std::string_view caption, std::string_view message) {
    return Send({{"mailto", Str(mailto)}, {"caption", Str(caption)}, {"message", Str(message)}, {"api", "sendMail"}});
}

Call ServiceClient::SendMailDirector(std::string_view name, std::string_view email, std::string_view message) {
    return Send(
        {{"api", "sendMailDirector"}, {"name", Str(name)}, {"email", Str(email)}, {"message", Str(message)}});
}

Call ServiceClient::GetUser(std::string_view userId) { return Send({{"user_id", Str(userId)}, {"api", "getUser"}}); }

std::string ServiceClient::TopUpLink(std::string_view userId, std::string_view pay, std::string_view summ,
                                     std::string_view targetUid) const {
    // Encoding keeps a value from breaking the query: an "&" in summ would otherwise start a new
    // parameter, and "a&b" becomes "a%26b".
    return endpoint + "?api=api&public_key=" + QueryValue(config.publicKey) + "&user_id=" + QueryValue(userId) +
           "&pay=" + QueryValue(pay) + "&summ=" + QueryValue(summ) + "&uid=" + QueryValue(targetUid);
}

// If the default configuration is rejected, the constructor throws before the assignment, the slot
// stays empty and the next call tries again. The reference returned is valid until UseService
// replaces the client.
ServiceClient& Service() {
    auto& client = ServiceSlot();
    if (!client) client = std::make_unique<ServiceClient>(KelvoConfig{}, Http());
    return *client;
}

// The new client is built before the old one is released, so a rejected configuration leaves the
// current client in use. After success, references obtained earlier from Service no longer point
// to a living client.
void UseService(const KelvoConfig& config) { ServiceSlot() = std::make_unique<ServiceClient>(config, Http()); }

}  // namespace kelvo::account
